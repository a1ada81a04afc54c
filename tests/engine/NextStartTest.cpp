// SPDX-License-Identifier: MIT
#include "EngineFixture.h"

#include "engine/NextStart.h"
#include "engine/modTime.h"

#include <cstdint>
#include <map>
#include <optional>
#include <random>

using platform::DateTime;

namespace platform {
// Placed in DateTime's own namespace, because GoogleTest looks there for a printer; in the unnamed
// namespace below it would not be found.
void PrintTo(const DateTime& value, std::ostream* os) {
    *os << FormatLogDate(value) << ' ' << FormatLongTime(value);
}
} // namespace platform

namespace {

// 21 December 2026 is a Monday; 31 December a Thursday.
constexpr DateTime at(int day, int hour, int minute, int second = 0) {
    // The day comes first here, and the month is always December, so the January dates in the
    // tables are written out in full.
    return {2026, 12, day, hour, minute, second};
}
constexpr int kMonday = 21;
constexpr int kTuesday = 22;

using Week = std::array<const char*, 7>; // Monday to Sunday, as written

// A row expects either a start or none, and reason decides which: nullptr means that a start comes
// and minutesAhead counts, while a text means never and minutesAhead is not looked at.
struct NextCase {
    const char* name;
    Week days;
    const char* flag; // nullptr: no HasRunToday entry
    DateTime now;
    const char* text;
    std::int64_t minutesAhead; // when a start comes
    const char* reason;        // part of the reason when it never does
};
void PrintTo(const NextCase& row, std::ostream* os) {
    *os << row.name;
}

// Index 0 is Monday. A null flag leaves hasRunToday without a value, which is not the same as
// "False": a job without the entry never starts, while one with "False" is ready.
JobTimes timesOf(const Week& days, const char* flag) {
    JobTimes job;
    for (std::size_t day = 0; day < days.size(); ++day)
        job.weekdays[day] = days[day];
    if (flag)
        job.hasRunToday = flag;
    return job;
}

constexpr Week onlyMonday(const char* time) {
    return {time, "", "", "", "", "", ""};
}

class NextStartTable : public testing::TestWithParam<NextCase> {};

// The text is checked in both outcomes, since "never" is a text as well. The asserted when guards
// the dereference at the end.
TEST_P(NextStartTable, FollowsTheTickRule) {
    const NextCase& row = GetParam();
    const NextStart next = NextStartOf(timesOf(row.days, row.flag), row.now);
    EXPECT_EQ(next.text, row.text);
    if (row.reason) {
        EXPECT_FALSE(next.when);
        EXPECT_THAT(next.reason, testing::HasSubstr(row.reason));
        return;
    }
    ASSERT_TRUE(next.when);
    EXPECT_EQ(next.reason, "");
    EXPECT_EQ(next.minutesAhead, row.minutesAhead);
    // minutesAhead is counted from the beginning of the current minute. At 4:57:30 PM a 5:00 PM
    // start is 3 minutes ahead: 4:57:00 plus 180 seconds. With the seconds left in, the sum would
    // land at 5:00:30.
    DateTime nowMinute = row.now;
    nowMinute.second = 0;
    EXPECT_EQ(*next.when, AddSeconds(nowMinute, row.minutesAhead * 60));
}

constexpr std::int64_t kWeek = 7 * 24 * 60;

// A set flag holds a job back only in its due minute: at 5:00:30 PM with "True" the next start is
// the following listed day, 1440 minutes on, or a full week of 10080 when Monday is the only day.
// At 5:02 PM the same Monday is 10078 minutes away. An unreadable day is passed over, so from
// Monday 8:00 AM the start is Tuesday 9:00 AM, 25 hours on. When nothing can start, the reason
// names the cause, and two causes are joined by a semicolon.
INSTANTIATE_TEST_SUITE_P(
    , NextStartTable,
    testing::Values(NextCase{"readyLaterToday", onlyMonday("5:00:00 PM"), "False",
                             at(kMonday, 12, 0), "Mon 5:00 PM", 300, nullptr},
                    NextCase{"readyInTheDueMinute", onlyMonday("5:00 PM"), "False",
                             at(kMonday, 17, 0, 40), "Mon 5:00 PM", 0, nullptr},
                    NextCase{"setInTheReArmWindow", onlyMonday("5:00 PM"), "True",
                             at(kMonday, 16, 57, 30), "Mon 5:00 PM", 3, nullptr},
                    NextCase{"setBeforeTheReArmWindow", onlyMonday("5:00 PM"), "True",
                             at(kMonday, 12, 0), "Mon 5:00 PM", 300, nullptr},
                    NextCase{"setInTheDueMinuteWaitsForTheNextDay",
                             {"5:00 PM", "5:00 PM", "", "", "", "", ""},
                             "True",
                             at(kMonday, 17, 0, 30),
                             "Tue 5:00 PM",
                             24 * 60,
                             nullptr},
                    NextCase{"setWithTheNextTimeAWeekAway", onlyMonday("5:00 PM"), "true",
                             at(kMonday, 17, 2), "Mon 5:00 PM", kWeek - 2, nullptr},
                    NextCase{"readyWithTheNextTimeDaysAway",
                             {"5:00 PM", "", "", "8:00 AM", "", "", ""},
                             "False",
                             at(kMonday, 17, 2),
                             "Thu 8:00 AM",
                             3 * 24 * 60 - 17 * 60 - 2 + 8 * 60,
                             nullptr},
                    NextCase{"midnightReArmedTheDayBefore",
                             {"", "12:00 AM", "", "", "", "", ""},
                             "True",
                             at(kMonday, 12, 0),
                             "Tue 12:00 AM",
                             12 * 60,
                             nullptr},
                    NextCase{"midnightSetAfterItsMinute", onlyMonday("12:00:00 AM"), "True",
                             at(kMonday, 0, 0, 30), "Mon 12:00 AM", kWeek, nullptr},
                    NextCase{"justAfterMidnightReArmedFromMidnight", onlyMonday("12:02 AM"), "True",
                             at(kMonday, 0, 0, 30), "Mon 12:02 AM", 2, nullptr},
                    // In its own due minute a job is not re-armed for the next day's midnight, so
                    // that time is missed every week and only the 11:59 PM one comes.
                    NextCase{"dueMinuteHidesTheNextMidnight",
                             {"11:59 PM", "12:00 AM", "", "", "", "", ""},
                             "True",
                             at(kMonday, 23, 59, 10),
                             "Mon 11:59 PM",
                             kWeek,
                             nullptr},
                    NextCase{"unreadableDayIsSkipped",
                             {"25:00", "9:00 AM", "", "", "", "", ""},
                             "False",
                             at(kMonday, 8, 0),
                             "Tue 9:00 AM",
                             25 * 60,
                             nullptr},
                    NextCase{"otherFlagTextCountsAsTrue", onlyMonday("5:00 PM"), "yes",
                             at(kMonday, 17, 0, 30), "Mon 5:00 PM", kWeek, nullptr},
                    NextCase{"acrossTheYear",
                             {"", "", "", "", "9:00 AM", "", ""},
                             "False",
                             at(31, 23, 0),
                             "Fri 9:00 AM",
                             10 * 60,
                             nullptr},
                    NextCase{"everyDayEmpty",
                             {"", "", "", "", "", "", ""},
                             "False",
                             at(kMonday, 12, 0),
                             "never",
                             0,
                             "no weekday has a time"},
                    NextCase{"noTimeReads",
                             {"25:00", "", "soon", "", "", "", ""},
                             "False",
                             at(kMonday, 12, 0),
                             "never",
                             0,
                             "(Monday=25:00, Wednesday=soon)"},
                    NextCase{"noHasRunToday", onlyMonday("5:00 PM"), nullptr, at(kMonday, 12, 0),
                             "never", 0, "no HasRunToday entry"},
                    NextCase{"neitherTimeNorFlag", onlyMonday(""), nullptr, at(kMonday, 12, 0),
                             "never", 0, "no weekday has a time; no HasRunToday entry"}),
    [](const auto& info) { return std::string(info.param.name); });

struct WordsCase {
    const char* name;
    DateTime now;
    DateTime when;
    const char* words;
};
void PrintTo(const WordsCase& row, std::ostream* os) {
    *os << row.name;
}

class NextStartWordsTable : public testing::TestWithParam<WordsCase> {};

// The minutes are given as 0 and the text as "unused" on purpose: the right words can then come
// only from the two dates.
TEST_P(NextStartWordsTable, SaysTheDayFromTodaysDate) {
    const WordsCase& row = GetParam();
    const NextStart next{row.when, 0, "unused", {}};
    EXPECT_EQ(NextStartWords(next, row.now), row.words);
}

// Calendar days decide, not hours: from 11:59:30 PM to midnight is half a minute and still
// "tomorrow". Two to six days ahead take the bare weekday, as from the 21st to the 27th. From
// seven days on "next" is added, since the 25th and 1 January are both Fridays and the bare name
// could mean today.
INSTANTIATE_TEST_SUITE_P(
    , NextStartWordsTable,
    testing::Values(
        WordsCase{"laterToday", at(kMonday, 12, 0), at(kMonday, 17, 0), "today 5:00 PM"},
        WordsCase{"inTheSameMinute", at(kMonday, 17, 0, 40), at(kMonday, 17, 0), "today 5:00 PM"},
        WordsCase{"tomorrowEvenAMinuteAhead", at(kMonday, 23, 59, 30), at(kTuesday, 0, 0),
                  "tomorrow 12:00 AM"},
        WordsCase{"tomorrowMorning", at(kMonday, 8, 0), at(kTuesday, 8, 30), "tomorrow 8:30 AM"},
        WordsCase{"twoDaysAheadByWeekday", at(kMonday, 23, 0), at(23, 0, 5), "Wed 12:05 AM"},
        WordsCase{"sixDaysAheadByWeekday", at(kMonday, 12, 0), at(27, 9, 0), "Sun 9:00 AM"},
        WordsCase{
            "aWeekAheadIsNext", at(25, 12, 48, 10), {2027, 1, 1, 12, 48, 0}, "next Fri 12:48 PM"},
        WordsCase{"eightDaysAheadIsNext", at(kMonday, 12, 0), at(29, 9, 0), "next Tue 9:00 AM"},
        WordsCase{
            "tomorrowAcrossTheYear", at(31, 22, 0), {2027, 1, 1, 9, 0, 0}, "tomorrow 9:00 AM"},
        WordsCase{
            "aWeekAcrossTheYear", at(31, 9, 0, 20), {2027, 1, 7, 9, 0, 0}, "next Thu 9:00 AM"}),
    [](const auto& info) { return std::string(info.param.name); });

// One moment inside the due minute, with three flags. Without the entry the job never starts, with
// "True" it has had its turn and waits a week, and with "False" it is still due in this very
// minute.
TEST(NextStartWords, NeverStaysNeverAndAJobJustRunComesNextWeek) {
    const DateTime now = at(kMonday, 17, 0, 30);
    EXPECT_EQ(NextStartWords(NextStartOf(timesOf(onlyMonday("5:00 PM"), nullptr), now), now),
              "never");
    EXPECT_EQ(NextStartWords(NextStartOf(timesOf(onlyMonday("5:00 PM"), "True"), now), now),
              "next Mon 5:00 PM");
    EXPECT_EQ(NextStartWords(NextStartOf(timesOf(onlyMonday("5:00 PM"), "False"), now), now),
              "today 5:00 PM");
}

TEST(NextStart, ReadsTheJobsEntriesAsTheTickDoes) {
    IniFile file;
    iniSection& job = file.Add("Backup");
    job.Add("monday", "5:00 PM"); // keys in any case
    job.Add("Sunday", "");
    job.Add("HasRunToday", "True");
    const JobTimes times = JobTimesOf(job);
    EXPECT_EQ(times.weekdays[0], "5:00 PM");
    EXPECT_EQ(times.weekdays[6], "");
    EXPECT_EQ(times.hasRunToday, "True");
    // A section without entries gives a flag with no value, not an empty text, which NextStartOf
    // needs to tell the two apart.
    EXPECT_FALSE(JobTimesOf(file.Add("Bare")).hasRunToday);
}

TEST(NextStart, ReadsEveryDayByItsOwnKeyAndNoOther) {
    IniFile file;
    iniSection& job = file.Add("Week");
    // Names of the same length and first letter as a key, which must not pass for it.
    for (const char* nearMiss : {"Mondax", "Fridax", "Sundax", "Tuesdax", "Thursdax", "Saturdax",
                                 "Wednesdax", "HasRunTodax", "Mond"})
        job.Add(nearMiss, "1:00 AM");
    // Each key is later stored with its own spelling as the value, so the result shows which key
    // filled which place. Saturday stands before Friday here, while the expected list has them in
    // weekday order, so filling the days by their position in the file would fail.
    const char* keys[] = {"MONDAY",   "tuesday", "WEDNESDAY", "thursday",
                          "SATURDAY", "friday",  "SUNDAY",    "hasruntoday"};
    for (const char* key : keys)
        job.Add(key, key);
    const JobTimes times = JobTimesOf(job);
    const std::array<std::string, 7> expected{"MONDAY", "tuesday",  "WEDNESDAY", "thursday",
                                              "friday", "SATURDAY", "SUNDAY"};
    EXPECT_EQ(times.weekdays, expected);
    EXPECT_EQ(times.hasRunToday, "hasruntoday");
}

// The real tick, run every 25 seconds from a moment, starts every job exactly in the minute
// NextStartOf named for it then. Jobs are drawn at random, with their times crowded about
// midnight and the re-arm windows, and their flags of every kind.
class NextStartAgainstTheTick : public EngineFixture,
                                public testing::WithParamInterface<DateTime> {};

TEST_P(NextStartAgainstTheTick, FirstStartOfEveryJobIsTheOneForetold) {
    // The numbers of mt19937 are fixed by the standard for a given seed, and pick takes a plain
    // remainder of them. The library's distributions may differ between implementations, so this
    // way the same jobs are drawn everywhere.
    std::mt19937 random(20261221);
    const auto pick = [&random](std::uint32_t n) { return static_cast<int>(random() % n); };
    const char* const flags[] = {"False", "True", "TRUE", "yes"};
    // Midnight and the minutes about it, where a re-arm crosses from one day to the next.
    const int edges[] = {0, 0, 0, 1, 2, 3, 4, 5, 1434, 1435, 1436, 1437, 1438, 1439, 1439};
    std::string text;
    std::map<std::string, JobTimes> jobs;
    for (int n = 0; n < 120; ++n) {
        // The name is used as the command line too, because the launcher records only what it was
        // asked to run and the job must be recognised from that.
        const std::string name = "Job " + std::to_string(n);
        text += "[" + name + "]\nCommandLine=" + name + "\nWindowMode=1\n";
        JobTimes times;
        for (std::size_t day = 0; day < 7; ++day) {
            // Few days each, so that the first start often hangs on a single time.
            const int kind = pick(8);
            if (kind < 5)
                continue; // empty
            if (kind == 5) {
                times.weekdays[day] = "25:00";
            } else {
                // Three times in four the minute comes from the edges, otherwise from the whole
                // day. A drawn 1437 becomes hour 23 and minute 57, so 11:57 PM.
                const int minute = pick(4) < 3 ? edges[pick(std::size(edges))] : pick(1440);
                DateTime time;
                time.hour = minute / 60;
                time.minute = minute % 60;
                times.weekdays[day] = FormatLongTime(time);
            }
            // The file and the JobTimes receive the same text, so the tick and the forecast work
            // from equal entries.
            text += std::string(kWeekdayKeys[day]) + "=" + times.weekdays[day] + "\n";
        }
        times.hasRunToday = flags[pick(std::size(flags))];
        text += "HasRunToday=" + *times.hasRunToday + "\n";
        jobs.emplace(name, times);
    }
    writeTaskFile(text);
    ASSERT_TRUE(LoadTaskFile());

    const DateTime start = GetParam();
    std::map<std::string, NextStart> foretold;
    // The forecasts are made before the first tick, from the entries as first written. The ticks
    // change the flags as they go, so a later forecast would answer a different question.
    for (const auto& [name, times] : jobs)
        foretold.emplace(name, NextStartOf(times, start));

    FakeClock clock(start);
    RecordingProcessLauncher launcher;
    std::map<std::string, DateTime> firstStart;
    // Nine days in steps of 25 seconds are 31104 ticks, more than the week after which the weekday
    // times repeat. A step below 30 seconds puts at least two ticks in each minute, so no due
    // minute is skipped.
    for (int tick = 0; tick < 9 * 24 * 60 * 60 / 25; ++tick) {
        const std::size_t before = launcher.started.size();
        TickProc(nullptr, 0, 0, 0);
        for (std::size_t i = before; i < launcher.started.size(); ++i) {
            // The forecast names a whole minute, so the seconds are dropped before the two are
            // compared.
            DateTime minute = clock.now();
            minute.second = 0;
            // emplace keeps an entry that is already there, so later starts of the same job do not
            // replace its first.
            firstStart.emplace(launcher.started[i].commandLine, minute);
        }
        clock.advance(25);
    }

    int starting = 0;
    for (const auto& [name, next] : foretold) {
        const auto seen = firstStart.find(name);
        // A job that did not start in nine days must have been foretold as never starting. The
        // other way round is checked below, so neither a missed nor an invented start passes.
        if (seen == firstStart.end()) {
            EXPECT_FALSE(next.when) << name << " foretold " << next.text;
            continue;
        }
        ++starting;
        ASSERT_TRUE(next.when) << name << " never foretold, started all the same";
        EXPECT_EQ(*next.when, seen->second) << name << " foretold " << next.text;
    }
    // Guards against a draw in which hardly any job starts: the test would then pass while
    // comparing next to nothing.
    EXPECT_GT(starting, 80); // the draw holds mostly jobs that start
}

INSTANTIATE_TEST_SUITE_P(, NextStartAgainstTheTick,
                         testing::Values(at(kMonday, 23, 57, 40), at(kTuesday, 0, 1, 10),
                                         at(kMonday, 12, 0, 55)),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // time is packed into one number: 23:57:40 on the 21st gives
                             // day21at235740. Leading zeros are lost, and 0:01:10 on the 22nd
                             // gives day22at110.
                             const DateTime& t = info.param;
                             return "day" + std::to_string(t.day) + "at" +
                                    std::to_string(t.hour * 10000 + t.minute * 100 + t.second);
                         });

} // namespace
