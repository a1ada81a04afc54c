// SPDX-License-Identifier: MIT
#include "DateTimeText.h"

#include <array>
#include <charconv>
#include <chrono>
#include <string_view>

namespace {

using namespace std::chrono;

// The day a value without a date stands on, as in the zero of the classic date serials.
constexpr year_month_day zeroDate{year{1899}, December, day{30}};

year_month_day dateOf(const DateTime& value) {
    if (!value.hasDate())
        return zeroDate;
    return year_month_day{year{value.year}, month{static_cast<unsigned>(value.month)},
                          day{static_cast<unsigned>(value.day)}};
}

std::int64_t secondOfDay(const DateTime& value) {
    return value.hour * 3600LL + value.minute * 60LL + value.second;
}

void setTimeOfDay(DateTime& value, std::int64_t seconds) {
    value.hour = static_cast<int>(seconds / 3600);
    value.minute = static_cast<int>(seconds / 60 % 60);
    value.second = static_cast<int>(seconds % 60);
}

// Appends a non-negative number, padded with zeros to at least `width` digits.
void appendNumber(std::string& out, int number, int width = 1) {
    std::array<char, 16> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
    const auto length = static_cast<int>(end - digits.data());
    if (length < width)
        out.append(static_cast<std::size_t>(width - length), '0');
    out.append(digits.data(), end);
}

// ASCII only: a locale must not change what counts as a blank or a digit.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Every ASCII blank, tabs and line ends included, where the task file's reading strips
// spaces alone (profile/iniSection.cpp): a value such as "\t5:00 PM", which the file
// keeps as written, still reads as the time it shows.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::size_t skipBlanks(std::string_view text) {
    std::size_t count = 0;
    while (count < text.size() && isBlank(text[count]))
        ++count;
    return count;
}

// Takes the whole run of digits at the front of `text` when it is minDigits to maxDigits
// long; nullopt (and `text` untouched) otherwise.
std::optional<int> takeNumber(std::string_view& text, std::size_t minDigits,
                              std::size_t maxDigits) {
    std::size_t length = 0;
    while (length < text.size() && isDigit(text[length]))
        ++length;
    if (length < minDigits || length > maxDigits)
        return std::nullopt;
    int number = 0;
    for (std::size_t i = 0; i < length; ++i)
        number = number * 10 + (text[i] - '0');
    text.remove_prefix(length);
    return number;
}

bool takeChar(std::string_view& text, char c) {
    if (text.empty() || text.front() != c)
        return false;
    text.remove_prefix(1);
    return true;
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// A time of day filling all of `text` (no blanks around it).
std::optional<DateTime> readTime(std::string_view text) {
    const auto hour = takeNumber(text, 1, 2);
    if (!hour)
        return std::nullopt;
    int minute = 0;
    int second = 0;
    bool hasMinutes = false;
    if (takeChar(text, ':')) {
        const auto m = takeNumber(text, 2, 2);
        if (!m)
            return std::nullopt;
        minute = *m;
        hasMinutes = true;
        if (takeChar(text, ':')) {
            const auto s = takeNumber(text, 2, 2);
            if (!s)
                return std::nullopt;
            second = *s;
        }
    }
    text.remove_prefix(skipBlanks(text));

    int hour24 = *hour;
    if (text.empty()) {
        if (!hasMinutes) // a bare number is no time
            return std::nullopt;
    } else {
        if (text.size() != 2 || upper(text[1]) != 'M')
            return std::nullopt;
        const char designator = upper(text[0]);
        if (designator != 'A' && designator != 'P')
            return std::nullopt;
        if (*hour < 1 || *hour > 12)
            return std::nullopt;
        hour24 = *hour % 12 + (designator == 'P' ? 12 : 0);
    }
    if (hour24 > 23 || minute > 59 || second > 59)
        return std::nullopt;
    DateTime result;
    result.hour = hour24;
    result.minute = minute;
    result.second = second;
    return result;
}

// A date at the front of `text`, taken off it; nullopt when there is none or it is impossible.
std::optional<DateTime> takeDate(std::string_view& text) {
    std::string_view rest = text;
    int y = 0;
    int m = 0;
    int d = 0;
    if (rest.size() > 4 && isDigit(rest[0]) && isDigit(rest[1]) && isDigit(rest[2]) &&
        isDigit(rest[3]) && rest[4] == '-') {
        y = *takeNumber(rest, 4, 4);
        rest.remove_prefix(1);
        const auto month = takeNumber(rest, 1, 2);
        if (!month || !takeChar(rest, '-'))
            return std::nullopt;
        const auto dayOfMonth = takeNumber(rest, 1, 2);
        if (!dayOfMonth)
            return std::nullopt;
        m = *month;
        d = *dayOfMonth;
    } else {
        const auto month = takeNumber(rest, 1, 2);
        if (!month || !takeChar(rest, '/'))
            return std::nullopt;
        const auto dayOfMonth = takeNumber(rest, 1, 2);
        if (!dayOfMonth || !takeChar(rest, '/'))
            return std::nullopt;
        std::string_view yearText = rest;
        const auto yearNumber = takeNumber(rest, 2, 4);
        if (!yearNumber)
            return std::nullopt;
        const auto yearDigits = yearText.size() - rest.size();
        if (yearDigits == 3)
            return std::nullopt;
        // The usual two-digit year window: 00-29 are this century's, 30-99 the last one's.
        y = yearDigits == 4 ? *yearNumber : *yearNumber + (*yearNumber < 30 ? 2000 : 1900);
        m = *month;
        d = *dayOfMonth;
    }
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > 31)
        return std::nullopt;
    if (!year_month_day{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}}
             .ok())
        return std::nullopt;
    text = rest;
    DateTime result;
    result.year = y;
    result.month = m;
    result.day = d;
    return result;
}

// Hour 1 to 12 without a leading zero, two-digit minutes (and seconds), AM or PM.
std::string formatTime(const DateTime& value, bool withSeconds) {
    std::string out;
    const int hour12 = value.hour % 12 == 0 ? 12 : value.hour % 12;
    appendNumber(out, hour12);
    out += ':';
    appendNumber(out, value.minute, 2);
    if (withSeconds) {
        out += ':';
        appendNumber(out, value.second, 2);
    }
    out += value.hour < 12 ? " AM" : " PM";
    return out;
}

constexpr std::int64_t firstSecond(year_month_day date) {
    return sys_days{date}.time_since_epoch().count() * kSecondsPerDay;
}
// The span the texts can show: 1 January 0001 to the last second of 31 December 9999.
constexpr std::int64_t earliestSecond = firstSecond(year{1} / January / 1);
constexpr std::int64_t latestSecond = firstSecond(year{9999} / December / 31) + kSecondsPerDay - 1;

} // namespace

std::string FormatWeekday(const DateTime& value) {
    return kWeekdayKeys[WeekdayIndex(value)];
}

std::optional<DateTime> ParseTimeOfDay(std::string_view text) {
    return readTime(trimmed(text));
}

int MinuteDifference(const DateTime& a, const DateTime& b) {
    return MinuteOfDay(b) - MinuteOfDay(a);
}

std::string FormatLongTime(const DateTime& value) {
    return formatTime(value, true);
}

std::string FormatShortTime(const DateTime& value) {
    return formatTime(value, false);
}

std::string FormatLogDate(const DateTime& value) {
    const year_month_day date = dateOf(value);
    std::string out;
    appendNumber(out, static_cast<int>(static_cast<unsigned>(date.day())), 2);
    out += '-';
    appendNumber(out, static_cast<int>(static_cast<unsigned>(date.month())), 2);
    out += '-';
    appendNumber(out, static_cast<int>(date.year()), 4);
    return out;
}

std::string DefaultDateTimeText(const DateTime& value) {
    if (!value.hasDate())
        return FormatLongTime(value);
    std::string out;
    appendNumber(out, value.month);
    out += '/';
    appendNumber(out, value.day);
    out += '/';
    appendNumber(out, value.year % 100, 2);
    if (secondOfDay(value) != 0) {
        out += ' ';
        out += FormatLongTime(value);
    }
    return out;
}

std::optional<DateTime> ParseDateText(const std::string& text) {
    std::string_view rest = trimmed(text);
    if (auto time = readTime(rest))
        return time;
    auto date = takeDate(rest);
    if (!date)
        return std::nullopt;
    if (rest.empty())
        return date;
    const std::size_t blanks = skipBlanks(rest);
    if (blanks == 0)
        return std::nullopt;
    const auto time = readTime(rest.substr(blanks));
    if (!time)
        return std::nullopt;
    date->hour = time->hour;
    date->minute = time->minute;
    date->second = time->second;
    return date;
}

bool IsDateText(const std::string& text) {
    return ParseDateText(text).has_value();
}

DateTime AddSeconds(const DateTime& value, std::int64_t n) {
    DateTime result = value;
    if (!value.hasDate()) {
        std::int64_t seconds = (secondOfDay(value) + n % kSecondsPerDay) % kSecondsPerDay;
        if (seconds < 0)
            seconds += kSecondsPerDay;
        setTimeOfDay(result, seconds);
        return result;
    }
    // Calendar arithmetic on the wall-clock reading, as a person stepping a time expects.
    const std::int64_t start = firstSecond(dateOf(value)) + secondOfDay(value);
    std::int64_t moved;
    if (n > latestSecond - start)
        moved = latestSecond;
    else if (n < earliestSecond - start)
        moved = earliestSecond;
    else
        moved = start + n;
    const sys_days day = floor<days>(sys_seconds{seconds{moved}});
    const year_month_day date{day};
    result.year = static_cast<int>(date.year());
    result.month = static_cast<int>(static_cast<unsigned>(date.month()));
    result.day = static_cast<int>(static_cast<unsigned>(date.day()));
    setTimeOfDay(result, moved - day.time_since_epoch().count() * kSecondsPerDay);
    return result;
}

std::optional<DateTime> AddSeconds(const std::string& text, std::int64_t n) {
    const auto value = ParseDateText(text);
    if (!value)
        return std::nullopt;
    return AddSeconds(*value, n);
}

std::int64_t SecondsBetween(const DateTime& a, const DateTime& b) {
    return firstSecond(dateOf(b)) + secondOfDay(b) - firstSecond(dateOf(a)) - secondOfDay(a);
}
