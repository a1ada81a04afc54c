// SPDX-License-Identifier: MIT
#pragma once

#include "DateTimeText.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class iniSection;

// The keys of a job that Ticklane reads, the weekdays first in the order of kWeekdayKeys.
enum class JobKey : std::uint8_t {
    Monday,
    Tuesday,
    Wednesday,
    Thursday,
    Friday,
    Saturday,
    Sunday,
    HasRunToday,
    CommandLine,
    WindowMode,
    KeepOutput,
    CatchUp,
    TimeLimit,
    IfRunning,
    Retry,
    RetryAfter,
};
inline constexpr std::size_t kJobKeyCount = 16;

// The key table: each key's name as the task file writes it, in the order of JobKey.
inline constexpr std::array<std::string_view, kJobKeyCount> kJobKeyNames{
    "Monday",    "Tuesday",     "Wednesday",   "Thursday",   "Friday",     "Saturday",
    "Sunday",    "HasRunToday", "CommandLine", "WindowMode", "KeepOutput", "CatchUp",
    "TimeLimit", "IfRunning",   "Retry",       "RetryAfter"};

// Which key a name is, in any letter case, as the task file's keys are; nullopt for a key
// Ticklane does not read.
std::optional<JobKey> JobKeyOf(std::string_view name);

// One job's values as written, as views into text that outlives them (the model's entries,
// or the file's image while a form reads it); nullopt for a key the job does not have.
struct JobFields {
    std::array<std::optional<std::string_view>, kJobKeyCount> values;

    const std::optional<std::string_view>& operator[](JobKey key) const {
        return values[static_cast<std::size_t>(key)];
    }
    std::optional<std::string_view>& operator[](JobKey key) {
        return values[static_cast<std::size_t>(key)];
    }
    // The value of a weekday, day 0 Monday; empty for a day without an entry.
    std::string_view weekday(std::size_t day) const {
        return values[day].value_or(std::string_view());
    }
    // The seven of them, Monday first.
    std::array<std::string_view, 7> weekdays() const {
        return {weekday(0), weekday(1), weekday(2), weekday(3), weekday(4), weekday(5), weekday(6)};
    }
    // Takes one entry of the job: the one place a key's name finds its field. A key written
    // twice keeps the later line's value, as the model holds it.
    void take(std::string_view key, std::string_view value) {
        if (const auto known = JobKeyOf(key))
            (*this)[*known] = value;
    }
    // Whether the weekday values (a day without an entry as an empty one) and HasRunToday,
    // all a next start depends on, are the same.
    bool sameTimes(const JobFields& other) const;
};

// The job's fields as its entries in the model hold them, valid while the job holds them
// unchanged; never fails (a section no longer held has none).
JobFields JobFieldsOf(iniSection& job);
// Whether JobFieldsOf would find the key in the job, by one look-up instead of a pass over
// all its entries: for a pass over every job that skips most of them.
bool HasJobKey(const iniSection& job, JobKey key);
// The fields of entries, key and value, as the editor holds a job before it writes it;
// views into the entries.
JobFields JobFieldsOf(const std::vector<std::pair<std::string, std::string>>& entries);

// The job's time on each weekday, in the order of kWeekdayKeys; nullopt for a day without a
// time that reads. From the weekday values as written, Monday first.
using WeekTimes = std::array<std::optional<DateTime>, 7>;
// Inline: a window works this out for every job it lists.
inline WeekTimes WeekTimesOf(const std::array<std::string_view, 7>& days) {
    WeekTimes times;
    std::string_view previous;
    for (std::size_t day = 0; day < times.size(); ++day) {
        const std::string_view text = days[day];
        // A job often has the same time every day: each text is read once.
        if (day > 0 && text.size() == previous.size() && text == previous)
            times[day] = times[day - 1];
        else if (!text.empty())
            times[day] = ParseTimeOfDay(text);
        previous = text;
    }
    return times;
}
inline WeekTimes WeekTimesOf(const JobFields& job) {
    return WeekTimesOf(job.weekdays());
}
