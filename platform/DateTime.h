// SPDX-License-Identifier: MIT
#pragma once

#include <compare>

namespace platform {

// A local calendar date and time of day to the second. A time of day alone is a
// value without a date: year, month and day are all 0.
struct DateTime {
    int year = 0;
    int month = 0; // 1 to 12, or 0 without a date
    int day = 0;   // 1 to 31, or 0 without a date
    int hour = 0;  // 0 to 23
    int minute = 0;
    int second = 0;

    bool hasDate() const { return year != 0 || month != 0 || day != 0; }
    friend auto operator<=>(const DateTime&, const DateTime&) = default;
};

// A local date and time with the zone's offset from UTC at that instant, by which a change
// of the clocks (daylight saving) shows between two readings.
struct LocalTime {
    DateTime time;
    int utcOffset = 0;   // seconds east of UTC
    int millisecond = 0; // past time's second, where the clock tells it
};

} // namespace platform
