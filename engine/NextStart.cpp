// SPDX-License-Identifier: MIT
#include "NextStart.h"

#include "DueRule.h"
#include "profile/text/AsciiCase.h"

#include <algorithm>
#include <exception>
#include <string_view>

namespace {

// With the flag "False" the next time comes within a week; with it set, the first re-arm
// does, and the start at most four minutes after it. Eight days hold both.
constexpr int kDaysAhead = 8;

std::size_t weekdayIndex(const DateTime& date) {
    return static_cast<std::size_t>(WeekdayIndex(date));
}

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
template <class Times> std::string noTimeReason(const Times& job) {
    std::string unreadable;
    for (std::size_t day = 0; day < kWeekdayKeys.size(); ++day) {
        if (job.weekdays[day].empty())
            continue;
        unreadable += unreadable.empty() ? " (" : ", ";
        unreadable += kWeekdayKeys[day];
        unreadable += '=';
        unreadable += job.weekdays[day];
    }
    if (unreadable.empty())
        return "no weekday has a time";
    return "no weekday has a time that reads" + unreadable + ")";
}

// Which of the eight keys a name is, any case: kWeekdayKeys' index, 7 for HasRunToday, or -1.
// Told apart by length and first letter, so that each entry is compared with one key.
int keyOf(std::string_view name) {
    static constexpr std::array<std::string_view, 8> keys{"Monday",   "Tuesday",    "Wednesday",
                                                          "Thursday", "Friday",     "Saturday",
                                                          "Sunday",   "HasRunToday"};
    if (name.empty())
        return -1;
    const char first = platform::foldAscii(name.front());
    int key = -1;
    switch (name.size()) {
    case 6:
        key = first == 'm' ? 0 : first == 'f' ? 4 : first == 's' ? 6 : -1;
        break;
    case 7:
        key = 1;
        break;
    case 8:
        key = first == 't' ? 3 : first == 's' ? 5 : -1;
        break;
    case 9:
        key = 2;
        break;
    case 11:
        key = 7;
        break;
    default:
        break;
    }
    return key >= 0 && platform::equalsFolded(name, keys[static_cast<std::size_t>(key)]) ? key : -1;
}

} // namespace

namespace {

// One pass over the job's entries rather than a look-up for each of the eight keys: a
// window does this for every job it lists. Keys are unique in a section, any case.
template <class Times> Times timesOf(iniSection& job) {
    Times times;
    try {
        for (const IniItem& entry : job) {
            const int key = keyOf(entry.Name);
            if (key == 7)
                times.hasRunToday = entry.Value;
            else if (key >= 0)
                times.weekdays[static_cast<std::size_t>(key)] = entry.Value;
        }
    } catch (const std::exception&) {
        return {}; // a section no longer held has no values
    }
    return times;
}

} // namespace

JobTimes JobTimesOf(iniSection& job) {
    return timesOf<JobTimes>(job);
}

JobTimeViews JobTimeViewsOf(iniSection& job) {
    return timesOf<JobTimeViews>(job);
}

namespace {

// The flag's text as RunFlagOf takes it: a JobTimes value as it is, a view copied (short
// enough to need no allocation).
const std::string& textOf(const std::string& text) {
    return text;
}
std::string textOf(std::string_view text) {
    return std::string(text);
}

// Over the values of either kind, JobTimes or JobTimeViews.
template <class Times> NextStart nextStartOf(const Times& job, const DateTime& now) {
    std::array<std::optional<DateTime>, 7> times;
    bool anyTime = false;
    for (std::size_t day = 0; day < times.size(); ++day) {
        // A job often has the same time every day: each text is read once.
        if (day > 0 && job.weekdays[day] == job.weekdays[day - 1])
            times[day] = times[day - 1];
        else if (!job.weekdays[day].empty())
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

    const auto& flagText = textOf(*job.hasRunToday);
    RunFlag flag = RunFlagOf(&flagText);
    const std::size_t firstWeekday = weekdayIndex(now);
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

NextStart NextStartOf(const JobTimes& job, const DateTime& now) {
    return nextStartOf(job, now);
}

NextStart NextStartOf(const JobTimeViews& job, const DateTime& now) {
    return nextStartOf(job, now);
}

std::string NextStartWords(const NextStart& next, const DateTime& now) {
    if (!next.when)
        return next.text;
    const DateTime& when = *next.when;
    const DateTime today = MidnightOf(now);
    const DateTime day = MidnightOf(when);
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
