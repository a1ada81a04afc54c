// SPDX-License-Identifier: MIT
#include "NextStart.h"

#include "DueRule.h"

#include <algorithm>
#include <string_view>

namespace {

// With the flag "False" the next time comes within a week; with it set, the first re-arm
// does, and the start at most four minutes after it. Eight days hold both.
constexpr int kDaysAhead = 8;

// The minutes of a day in which the rule can do anything: the due minute of the day's time
// and the re-arm window before it, and the day's last minutes, where the next day's time
// can be re-armed. In ascending order, held in place: this runs for every job a window
// lists.
struct CountingMinutes {
    std::array<int, 2 * (kRearmMinutes + 1)> minutes{};
    std::size_t count = 0;
    const int* begin() const { return minutes.data(); }
    const int* end() const { return minutes.data() + count; }
};

CountingMinutes minutesThatCount(const std::optional<DateTime>& today,
                                 const std::optional<DateTime>& tomorrow) {
    CountingMinutes out;
    if (today)
        for (int m = MinuteOfDay(*today) - kRearmMinutes; m <= MinuteOfDay(*today); ++m)
            if (m >= 0)
                out.minutes[out.count++] = m;
    if (tomorrow)
        for (int m = kMinutesPerDay - kRearmMinutes; m < kMinutesPerDay; ++m)
            out.minutes[out.count++] = m;
    int* const first = out.minutes.data();
    std::sort(first, first + out.count);
    out.count = static_cast<std::size_t>(std::unique(first, first + out.count) - first);
    return out;
}

NextStart never(std::string reason) {
    return {std::nullopt, 0, "never", std::move(reason)};
}

// Why a job has no time to start at: every day empty, or the values that do not read.
std::string noTimeReason(const std::array<std::string_view, 7>& days) {
    std::string unreadable;
    for (std::size_t day = 0; day < kWeekdayKeys.size(); ++day) {
        if (days[day].empty())
            continue;
        unreadable += unreadable.empty() ? " (" : ", ";
        unreadable += kWeekdayKeys[day];
        unreadable += '=';
        unreadable += days[day];
    }
    if (unreadable.empty())
        return "no weekday has a time";
    return "no weekday has a time that reads" + unreadable + ")";
}

} // namespace

JobTimes JobTimesOf(iniSection& job) {
    const JobFields fields = JobFieldsOf(job);
    JobTimes times;
    for (std::size_t day = 0; day < times.weekdays.size(); ++day)
        times.weekdays[day] = fields.weekday(day);
    if (const auto& flag = fields[JobKey::HasRunToday])
        times.hasRunToday = std::string(*flag);
    return times;
}

namespace {

// Over the weekday values as written and the flag's, however a caller holds them.
NextStart nextStartOf(const std::array<std::string_view, 7>& days,
                      const std::optional<std::string_view>& hasRunToday, const DateTime& now) {
    const WeekTimes times = WeekTimesOf(days);
    const bool anyTime =
        std::any_of(times.begin(), times.end(), [](const auto& time) { return time.has_value(); });
    std::string reason;
    if (!anyTime)
        reason = noTimeReason(days);
    if (!hasRunToday)
        reason += std::string(reason.empty() ? "" : "; ") +
                  "no HasRunToday entry, which the tick needs to start a job";
    if (!reason.empty())
        return never(reason);

    RunFlag flag = RunFlagOf(hasRunToday);
    const std::size_t firstWeekday = WeekdayIndex(now);
    const int nowMinute = MinuteOfDay(now);
    DateTime day = MidnightOf(now);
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

} // namespace

NextStart NextStartOf(const JobFields& job, const DateTime& now) {
    return nextStartOf(job.weekdays(), job[JobKey::HasRunToday], now);
}

NextStart NextStartOf(const JobTimes& job, const DateTime& now) {
    const auto& d = job.weekdays;
    return nextStartOf(
        {d[0], d[1], d[2], d[3], d[4], d[5], d[6]},
        job.hasRunToday ? std::optional<std::string_view>(*job.hasRunToday) : std::nullopt, now);
}

std::string NextStartWords(const NextStart& next, const DateTime& now) {
    if (!next.when)
        return next.text;
    const DateTime& when = *next.when;
    const DateTime today = MidnightOf(now);
    const DateTime day = MidnightOf(when);
    const std::int64_t daysAhead = SecondsBetween(today, day) / kSecondsPerDay;
    const std::string time = FormatShortTime(when);
    const std::string weekday = ShortWeekday(when);
    if (daysAhead == 0)
        return "today " + time;
    if (daysAhead == 1)
        return "tomorrow " + time;
    if (daysAhead >= 2 && daysAhead < 7)
        return weekday + " " + time;
    // A week ahead is the same weekday as today: "next" tells it from today's.
    return "next " + weekday + " " + time;
}
