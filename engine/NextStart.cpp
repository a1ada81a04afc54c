// SPDX-License-Identifier: MIT
#include "NextStart.h"

#include "DueRule.h"

#include <algorithm>
#include <vector>

namespace {

// With the flag "False" the next time comes within a week; with it set, the first re-arm
// does, and the start at most four minutes after it. Eight days hold both.
constexpr int kDaysAhead = 8;

std::size_t weekdayIndex(const DateTime& date) {
    const std::string name = FormatWeekday(date);
    return static_cast<std::size_t>(std::find(kWeekdayKeys.begin(), kWeekdayKeys.end(), name) -
                                    kWeekdayKeys.begin());
}

int minuteOfDay(const DateTime& time) {
    return time.hour * 60 + time.minute;
}

// The minutes of a day in which the rule can do anything: the due minute of the day's time
// and the re-arm window before it, and the day's last minutes, where the next day's time
// can be re-armed. In ascending order.
std::vector<int> minutesThatCount(const std::optional<DateTime>& today,
                                  const std::optional<DateTime>& tomorrow) {
    std::vector<int> minutes;
    if (today)
        for (int m = minuteOfDay(*today) - kRearmMinutes; m <= minuteOfDay(*today); ++m)
            if (m >= 0)
                minutes.push_back(m);
    if (tomorrow)
        for (int m = kMinutesPerDay - kRearmMinutes; m < kMinutesPerDay; ++m)
            minutes.push_back(m);
    std::sort(minutes.begin(), minutes.end());
    minutes.erase(std::unique(minutes.begin(), minutes.end()), minutes.end());
    return minutes;
}

NextStart never(std::string reason) {
    return {std::nullopt, 0, "never", std::move(reason)};
}

// Why a job has no time to start at: every day empty, or the values that do not read.
std::string noTimeReason(const JobTimes& job) {
    std::string unreadable;
    for (std::size_t day = 0; day < kWeekdayKeys.size(); ++day) {
        if (job.weekdays[day].empty())
            continue;
        unreadable += unreadable.empty() ? " (" : ", ";
        unreadable += std::string(kWeekdayKeys[day]) + "=" + job.weekdays[day];
    }
    if (unreadable.empty())
        return "no weekday has a time";
    return "no weekday has a time that reads" + unreadable + ")";
}

} // namespace

JobTimes JobTimesOf(iniSection& job) {
    JobTimes times;
    for (std::size_t day = 0; day < kWeekdayKeys.size(); ++day)
        if (const IniItem* entry = FindEntry(job, kWeekdayKeys[day]))
            times.weekdays[day] = entry->Value;
    if (const IniItem* flag = FindEntry(job, "HasRunToday"))
        times.hasRunToday = flag->Value;
    return times;
}

NextStart NextStartOf(const JobTimes& job, const DateTime& now) {
    std::array<std::optional<DateTime>, 7> times;
    bool anyTime = false;
    for (std::size_t day = 0; day < times.size(); ++day) {
        if (!job.weekdays[day].empty())
            times[day] = ParseTimeOfDay(job.weekdays[day]);
        anyTime = anyTime || times[day].has_value();
    }
    std::string reason;
    if (!anyTime)
        reason = noTimeReason(job);
    if (!job.hasRunToday)
        reason += std::string(reason.empty() ? "" : "; ") +
                  "no HasRunToday entry, which the tick needs to start a job";
    if (!reason.empty())
        return never(reason);

    RunFlag flag = RunFlagOf(&*job.hasRunToday);
    const std::size_t firstWeekday = weekdayIndex(now);
    const int nowMinute = minuteOfDay(now);
    DateTime day{now.year, now.month, now.day, 0, 0, 0};
    for (int ahead = 0; ahead <= kDaysAhead; ++ahead, day = AddSeconds(day, kSecondsPerDay)) {
        const auto& today = times[(firstWeekday + ahead) % 7];
        const auto& tomorrow = times[(firstWeekday + ahead + 1) % 7];
        for (const int minute : minutesThatCount(today, tomorrow)) {
            if (ahead == 0 && minute < nowMinute)
                continue;
            DateTime at = day;
            at.hour = minute / 60;
            at.minute = minute % 60;
            const DueStep step = DueStepOf(today, tomorrow, at, flag);
            if (step.action == DueStep::Action::Rearm) {
                flag = RunFlag::False;
            } else if (step.action == DueStep::Action::Start) {
                const std::size_t weekday = (firstWeekday + ahead) % 7;
                return {at,
                        std::int64_t{ahead} * kMinutesPerDay + minute - nowMinute,
                        std::string(kWeekdayKeys[weekday], 3) + " " + FormatShortTime(at),
                        {}};
            }
        }
    }
    // Unreachable while the rule re-arms every time at least once a week.
    return never("no tick in the coming week would start it");
}

std::string NextStartWords(const NextStart& next, const DateTime& now) {
    if (!next.when)
        return next.text;
    const DateTime& when = *next.when;
    const DateTime today{now.year, now.month, now.day, 0, 0, 0};
    const DateTime day{when.year, when.month, when.day, 0, 0, 0};
    const std::int64_t daysAhead = SecondsBetween(today, day) / kSecondsPerDay;
    const std::string time = FormatShortTime(when);
    const std::string weekday = std::string(kWeekdayKeys[weekdayIndex(when)], 3);
    if (daysAhead == 0)
        return "today " + time;
    if (daysAhead == 1)
        return "tomorrow " + time;
    if (daysAhead >= 2 && daysAhead < 7)
        return weekday + " " + time;
    // A week ahead is the same weekday as today: "next" tells it from today's.
    return "next " + weekday + " " + time;
}
