// SPDX-License-Identifier: MIT
#pragma once

#include "DateTimeText.h"

#include <optional>
#include <vector>

// How the tick meets a daylight-saving change, which it learns of from the clock's UTC
// offset between two of its ticks, as cron does: the minutes the clocks skip forward over
// are ticked late, at the first tick after the change, and the minutes they go back over
// are not ticked a second time. Any other minute the tick misses stays missed. Memory
// only: a restart forgets it.
class ClockWatch {
public:
    // Takes the reading of a new tick and, from the last one, what the clocks did between.
    void tick(const platform::LocalTime& now);

    // The wall minutes (seconds 0, in order) the clocks went forward over just before this
    // tick; empty unless they just did while the tick was running. A tick a minute or more
    // after the last one (a machine asleep across the change) gets none.
    const std::vector<DateTime>& skipped() const { return skipped_; }

    // Whether what the rule does in this minute for a job due at `due` (seconds ignored)
    // was done already before the clocks went back: true for due minutes up to the last
    // one ticked before the change, until the clock has passed that minute again.
    bool repeats(const DateTime& due) const;

private:
    std::optional<platform::LocalTime> last_;
    std::vector<DateTime> skipped_;
    std::optional<DateTime> repeatedThrough_;
};
