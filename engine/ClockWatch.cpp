// SPDX-License-Identifier: MIT
#include "ClockWatch.h"

#include <cstdlib>

namespace {

// Daylight saving moves the clocks by two hours at most; a larger change of the offset is a
// change of zone, which, like a clock set by hand, makes up nothing and holds nothing back.
constexpr int kLargestChange = 3 * 60 * 60;
// Ticks come 25 seconds apart: a minute or more between two means minutes went by unticked.
constexpr std::int64_t kLongestTickGap = 60;

} // namespace

void ClockWatch::tick(const platform::LocalTime& now) {
    skipped_.clear();
    const DateTime minute = MinuteOf(now.time);
    if (repeatedThrough_ && minute > *repeatedThrough_)
        repeatedThrough_.reset();
    if (last_ && last_->utcOffset != now.utcOffset) {
        repeatedThrough_.reset();
        const int change = now.utcOffset - last_->utcOffset;
        // Real time between the ticks: the wall clock's move less the change of offset.
        const std::int64_t elapsed = SecondsBetween(last_->time, now.time) - change;
        const DateTime lastMinute = MinuteOf(last_->time);
        if (elapsed >= 0 && std::abs(change) <= kLargestChange) {
            if (change > 0 && elapsed < kLongestTickGap)
                for (DateTime m = AddSeconds(lastMinute, 60); m < minute; m = AddSeconds(m, 60))
                    skipped_.push_back(m);
            else if (change < 0 && lastMinute >= minute)
                repeatedThrough_ = lastMinute;
        }
    }
    last_ = now;
}

bool ClockWatch::repeats(const DateTime& due) const {
    return repeatedThrough_ && MinuteOf(due) <= *repeatedThrough_;
}
