// SPDX-License-Identifier: MIT
#pragma once

#include "platform/DateTime.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The date and time texts of task files and logs. Always the US English forms, whatever
// the user's locale, so that a file written on one machine reads the same on another.
// Nothing here consults the locale: the texts are built and read by plain arithmetic.
using platform::DateTime;

// The clock's day, which the texts and the tick count in.
inline constexpr int kMinutesPerDay = 24 * 60;
inline constexpr std::int64_t kSecondsPerDay = std::int64_t{kMinutesPerDay} * 60;

// The parts of a DateTime every rule reckons with, written once here.
// The value with its seconds dropped: the minute the tick and the rules count in.
constexpr DateTime MinuteOf(DateTime value) {
    value.second = 0;
    return value;
}
// Midnight of the value's date.
constexpr DateTime MidnightOf(const DateTime& value) {
    return {value.year, value.month, value.day, 0, 0, 0};
}
// Whether two values fall on the same date (their times aside).
constexpr bool SameDate(const DateTime& a, const DateTime& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day;
}
// The minutes from midnight to the value's minute, 0 to kMinutesPerDay - 1.
constexpr int MinuteOfDay(const DateTime& value) {
    return value.hour * 60 + value.minute;
}
// The date's weekday, 0 for Monday to 6 for Sunday: the order of the task file's weekday
// keys. A value without a date counts as the zero date, Saturday 30 December 1899. By
// arithmetic on the civil calendar, inline: a window works this out for every job.
inline std::size_t WeekdayIndex(const DateTime& value) {
    if (!value.hasDate())
        return 5;
    // Days since 1 March of year 0, counting years from March so that February's leap day
    // ends a year; 1 March 0000 was a Wednesday.
    const int year = value.month <= 2 ? value.year - 1 : value.year;
    const int month = value.month <= 2 ? value.month + 9 : value.month - 3;
    const long days =
        365L * year + year / 4 - year / 100 + year / 400 + (153 * month + 2) / 5 + value.day - 1;
    return static_cast<std::size_t>((days + 2) % 7);
}

// The task file's weekday keys, Monday first, in the order the days follow one another:
// the full English weekday names, in the order of WeekdayIndex.
inline constexpr std::array<const char*, 7> kWeekdayKeys{
    "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

// The weekday's first three letters, as the times of the window and the command line
// show it: "Mon".
inline std::string ShortWeekday(const DateTime& value) {
    return std::string(kWeekdayKeys[WeekdayIndex(value)], 3);
}

// The full English weekday name, "Monday" to "Sunday": the task file's weekday keys.
// A value without a date counts as the zero date, Saturday 30 December 1899.
std::string FormatWeekday(const DateTime& value);

// The time of day a text holds, as a value without a date; nullopt for a text without a
// readable time, out of range, or with a date. Reads "5:00:00 PM", "5:00 pm", "5:00PM",
// "5 PM", "17:00" and "17:00:00", with blanks around the text; minutes and seconds take
// two digits. With AM or PM the hour runs from 1 to 12 ("12:00 AM" is midnight), without
// one from 0 to 23.
std::optional<DateTime> ParseTimeOfDay(std::string_view text);

// b's minute of the day minus a's (seconds ignored); no wrap around midnight.
int MinuteDifference(const DateTime& a, const DateTime& b);

// The time of day alone, as "5:00:00 PM": hour 1 to 12 without a leading zero.
std::string FormatLongTime(const DateTime& value);
// The same without the seconds, as "5:00 PM".
std::string FormatShortTime(const DateTime& value);

// Two-digit day, month and four-digit year joined by hyphens: "03-03-1999". A value
// without a date gives the zero date, "30-12-1899".
std::string FormatLogDate(const DateTime& value);

// The short date and the long time, as "3/3/99 1:07:21 PM"; the date alone at exactly
// midnight, the time alone for a value without a date.
std::string DefaultDateTimeText(const DateTime& value);

// Reads a text as a date ("12/21/2026", "12/21/26", "2026-12-21"), a time of day (the
// forms of ParseTimeOfDay), or a date, blanks and a time; nullopt when it is none of these
// or names an impossible date (2/30/2026). Two-digit years 00 to 29 mean 2000 to 2029,
// 30 to 99 mean 1930 to 1999; four-digit years run from 0001 to 9999.
std::optional<DateTime> ParseDateText(const std::string& text);

// True when ParseDateText reads the text.
bool IsDateText(const std::string& text);

// The value moved by n seconds. A value without a date wraps around midnight and stays
// without a date; one with a date moves across days, months and years as the calendar
// counts them (a daylight-saving change is not skipped), and stays within the years 1 to
// 9999, stopping at the nearest end of that range.
DateTime AddSeconds(const DateTime& value, std::int64_t n);
// The same for a text read by ParseDateText; nullopt when it cannot be read.
std::optional<DateTime> AddSeconds(const std::string& text, std::int64_t n);

// b minus a in seconds, by the calendar as AddSeconds counts it (a value without a date
// stands on the zero date).
std::int64_t SecondsBetween(const DateTime& a, const DateTime& b);
