// SPDX-License-Identifier: MIT
#include "EngineFixture.h"

#include "engine/CatchUp.h"
#include "engine/JobResults.h"
#include "engine/modTime.h"

#include <filesystem>
#include <sys/stat.h>
#include <vector>

using platform::DateTime;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using tickday::at;

namespace {

// A job at the same time every day, with an optional CatchUp line (nullptr: no key).
std::string job(const std::string& name, const std::string& time, const char* catchUp,
                const std::string& flag = "False") {
    std::string text = "[" + name + "]\nCommandLine=/usr/bin/" + name + "\nWindowMode=1\n";
    for (const char* day :
         {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"})
        text += std::string(day) + "=" + time + "\n";
    if (catchUp)
        text += std::string("CatchUp=") + catchUp + "\n";
    return text + "HasRunToday=" + flag + "\n";
}

class CatchUpTest : public TickFixture {
protected:
    CatchUpTest() {
        ForgetTickHistory();
        ClearJobResults();
    }
    ~CatchUpTest() override {
        ForgetTickHistory();
        ClearJobResults();
    }
};

struct MissedCase {
    const char* name;
    const char* catchUp; // nullptr: no key
    const char* flag;
    std::vector<DateTime> ticks;
    bool started;      // by the last tick
    const char* words; // the row's words after the last tick
    // The start on record before the first tick: a week before by default, so that the job
    // existed at the times it missed.
    std::optional<DateTime> lastStart = at(8, 30, 5, 14);
};
void PrintTo(const MissedCase& c, std::ostream* os) {
    *os << c.name;
}

class MissedTime : public CatchUpTest, public ::testing::WithParamInterface<MissedCase> {};

// A job of 8:30 AM: which ticks make it up, and what its row then says.
TEST_P(MissedTime, StartsOnceWithinTheLimit) {
    const MissedCase& c = GetParam();
    load(job("backup", "8:30 AM", c.catchUp, c.flag));
    if (c.lastStart)
        RecordJobStarted("backup", *c.lastStart);
    for (std::size_t i = 0; i + 1 < c.ticks.size(); ++i)
        tickAt(c.ticks[i]);
    EXPECT_THAT(launcher.started, IsEmpty());
    tickAt(c.ticks.back());
    EXPECT_EQ(launcher.started.size(), c.started ? 1u : 0u);
    EXPECT_EQ(CatchUpWords("backup"), c.words);
    if (c.started) {
        EXPECT_EQ(flagOf("backup"), "True");
    }
    // The following ticks of the minute and after start nothing more.
    tickAt(AddSeconds(c.ticks.back(), 25));
    tickAt(AddSeconds(c.ticks.back(), 50));
    EXPECT_EQ(launcher.started.size(), c.started ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    , MissedTime,
    ::testing::Values(
        MissedCase{"asleepAcrossTheTime",
                   "2:00",
                   "False",
                   {at(8, 25, 0), at(9, 2, 10)},
                   true,
                   "missed 8:30 AM, started 9:02 AM"},
        // The re-arm window was slept through too: the flag still reads True.
        MissedCase{"asleepFlagStillSet",
                   "2:00",
                   "True",
                   {at(8, 0, 0), at(9, 2, 10)},
                   true,
                   "missed 8:30 AM, started 9:02 AM"},
        // The same with no start on record: the job may have run (a missed start is better
        // than a double one), and it may not have existed then, so nothing is told either.
        MissedCase{"asleepFlagStillSetNoStartOnRecord",
                   "2:00",
                   "True",
                   {at(8, 0, 0), at(9, 2, 10)},
                   false,
                   "",
                   std::nullopt},
        // No tick before: Ticklane just started, with no start on record.
        MissedCase{"startedAfterTheTime",
                   "2:00",
                   "False",
                   {at(9, 0, 5)},
                   true,
                   "missed 8:30 AM, started 9:00 AM",
                   std::nullopt},
        // A job with no start on record may not have existed at the time it missed (just
        // added): beyond the limit nothing is told, within it the time is made up.
        MissedCase{"noStartOnRecordTooLateTellsNothing",
                   "2:00",
                   "False",
                   {at(8, 25, 0), at(10, 31, 0)},
                   false,
                   "",
                   std::nullopt},
        MissedCase{"addedLongAfterTheTime",
                   "2:00",
                   "False",
                   {at(17, 30, 0, 19)}, // Saturday afternoon, the morning's time long gone
                   false,
                   "",
                   std::nullopt},
        MissedCase{"limitJustMet",
                   "2:00",
                   "False",
                   {at(8, 25, 0), at(10, 30, 59)},
                   true,
                   "missed 8:30 AM, started 10:30 AM"},
        MissedCase{"limitJustMissed",
                   "2:00",
                   "False",
                   {at(8, 25, 0), at(10, 31, 0)},
                   false,
                   "missed 8:30 AM, too late (limit 2:00)"},
        // Friday to Monday: one start, for Monday's time.
        MissedCase{"severalDaysMissed",
                   "2:00",
                   "False",
                   {at(8, 0, 0, 18), at(9, 15, 0)},
                   true,
                   "missed 8:30 AM, started 9:15 AM"},
        // Friday to Monday before the time: Sunday's is the latest missed, and too late.
        MissedCase{"severalDaysLatestTooLate",
                   "2:00",
                   "False",
                   {at(8, 0, 0, 18), at(7, 0, 0)},
                   false,
                   "missed Sun 8:30 AM, too late (limit 2:00)"},
        // A tick saw the time with the flag set: the regular rule's, not a missed one, and a
        // later gap that does not span it makes nothing up.
        MissedCase{"tickedAtTheTime",
                   "2:00",
                   "True",
                   {at(8, 30, 15), at(8, 30, 40), at(8, 33, 0)},
                   false,
                   ""},
        MissedCase{"noKey", nullptr, "False", {at(8, 25, 0), at(9, 2, 10)}, false, ""},
        MissedCase{"emptyKey", "", "False", {at(8, 25, 0), at(9, 2, 10)}, false, ""},
        MissedCase{"unreadableKey", "2h", "False", {at(8, 25, 0), at(9, 2, 10)}, false, ""}));

TEST_F(CatchUpTest, TimerStoppedAcrossTheTime) {
    load(job("backup", "8:30 AM", "0:30"));
    FakeTimerService timers;
    clock.set(at(8, 29, 0));
    StartTickTimer();
    clock.advance(25);
    timers.fireAll(); // 8:29:25
    StopTickTimer();
    clock.set(at(8, 50, 0));
    StartTickTimer();
    clock.advance(25);
    timers.fireAll(); // 8:50:25
    StopTickTimer();
    EXPECT_THAT(startedCommands(), ElementsAre("/usr/bin/backup"));
    EXPECT_EQ(CatchUpWords("backup"), "missed 8:30 AM, started 8:50 AM");
}

TEST_F(CatchUpTest, SeveralJobsStartOneATickInTheOrderOfTheirMissedTimes) {
    load(job("late", "8:30 AM", "2:00") + job("early", "8:10 AM", "2:00") +
         job("plain", "8:20 AM", nullptr) + job("middle", "8:20 AM", "2:00") +
         job("skipped", "6:00 AM", "2:00") + job("new", "6:00 AM", "2:00"));
    RecordJobStarted("skipped", at(6, 0, 5, 20));
    tickAt(at(5, 0, 0));
    const std::size_t told = observer.catchUpMessages.size();
    tickAt(at(9, 0, 0));
    EXPECT_THAT(startedCommands(), ElementsAre("/usr/bin/early"));
    tickAt(at(9, 0, 25));
    EXPECT_THAT(startedCommands(), ElementsAre("/usr/bin/early", "/usr/bin/middle"));
    tickAt(at(9, 0, 50));
    tickAt(at(9, 1, 15));
    EXPECT_THAT(startedCommands(),
                ElementsAre("/usr/bin/early", "/usr/bin/middle", "/usr/bin/late"));
    EXPECT_EQ(CatchUpWords("late"), "missed 8:30 AM, started 9:00 AM");
    EXPECT_EQ(CatchUpWords("skipped"), "missed 6:00 AM, too late (limit 2:00)");
    EXPECT_EQ(CatchUpWords("new"), ""); // no start on record: no false alarm
    // One message for the resume, told when it was found.
    ASSERT_EQ(observer.catchUpMessages.size(), told + 1);
    EXPECT_THAT(
        observer.catchUpMessages.back(),
        ::testing::StrEq("Made up: early (missed 8:10 AM), middle (missed 8:20 AM), late "
                         "(missed 8:30 AM). Too late: skipped (missed 6:00 AM, limit 2:00)."));
}

// A catch-up never starts a job beside its regular start: within the re-arm window of its
// own time the regular start comes instead, once.
TEST_F(CatchUpTest, RegularTimeNearStandsForTheMissedOne) {
    load(job("backup", "9:03 AM", "23:59", "True"));
    tickAt(at(9, 0, 0)); // Sunday's 9:03 was missed, and Monday's is three minutes ahead
    EXPECT_THAT(launcher.started, IsEmpty());
    EXPECT_EQ(flagOf("backup"), "False"); // re-armed by the regular rule
    for (DateTime t = at(9, 0, 25); t < at(9, 5, 0); t = AddSeconds(t, 25))
        tickAt(t);
    EXPECT_THAT(startedCommands(), ElementsAre("/usr/bin/backup"));
    EXPECT_EQ(CatchUpWords("backup"), "");
}

// After a restart the kept last start tells whether the job ran at its time: at it or after
// it (Run now) nothing is missed; before it, or none on record, the time counts as missed.
TEST_F(CatchUpTest, LastStartOnRecordDecidesAfterARestart) {
    load(job("ran", "8:30 AM", "2:00") + job("ranLater", "8:30 AM", "2:00") +
         job("ranYesterday", "8:30 AM", "2:00") + job("never", "8:30 AM", "2:00"));
    RecordJobStarted("ran", at(8, 30, 5));
    RecordJobStarted("ranLater", at(8, 45, 0));
    RecordJobStarted("ranYesterday", at(8, 30, 5, 20));
    for (DateTime t = at(9, 0, 0); t < at(9, 1, 0); t = AddSeconds(t, 25))
        tickAt(t);
    EXPECT_THAT(startedCommands(), ElementsAre("/usr/bin/ranYesterday", "/usr/bin/never"));
    EXPECT_EQ(CatchUpWords("ran"), "");
    EXPECT_EQ(CatchUpWords("ranLater"), "");
}

// Ticklane.results made read-only (or root's, by a run with sudo) after the load: the start
// at its time cannot be kept on record, which is told once, and no later start of Ticklane
// makes it up again, though the record of yesterday's start says the time was missed.
TEST_F(CatchUpTest, UnwritableResultsMakeNothingUpAtLaterStarts) {
    JobRecord yesterday{"backup", {}, at(8, 30, 5, 20)};
    yesterday.result.kind = JobResult::Kind::Exited;
    yesterday.result.started = *yesterday.lastStart;
    yesterday.result.ended = at(8, 31, 0, 20);
    const std::string results = folder.write("Ticklane.results", FormatJobRecords({yesterday}));
    load(job("backup", "8:30 AM", "2:00"));
    ASSERT_EQ(::chmod(results.c_str(), 0444), 0);
    tickAt(at(8, 30, 5));
    RecordJobEnded("backup", at(8, 30, 5), at(8, 31, 0), JobResult::Kind::Exited, 0);
    EXPECT_THAT(observer.resultsFailures,
                ElementsAre("Ticklane.results cannot be written (Permission denied)"));
    EXPECT_EQ(readFile(results), FormatJobRecords({yesterday}));

    for (const DateTime restart : {at(9, 0, 5), at(9, 30, 5), at(10, 0, 5)}) {
        ForgetTickHistory();
        ClearJobResults();
        ASSERT_TRUE(LoadTaskFile());
        tickAt(restart);
        tickAt(AddSeconds(restart, 25));
    }
    EXPECT_THAT(startedCommands(), ElementsAre("/usr/bin/backup"));
    ASSERT_FALSE(observer.catchUpMessages.empty());
    EXPECT_EQ(observer.catchUpMessages.back(),
              "Not made up, as Ticklane.results cannot be written: backup (missed 8:30 AM).");
    EXPECT_EQ(CatchUpWords("backup"),
              "missed 8:30 AM, not made up: Ticklane.results cannot be written");
}

// A catch-up is the tick's own start: the run log has it under the tick's time.
TEST_F(CatchUpTest, CatchUpIsLogged) {
    const std::string logs = folder.file("logs");
    std::filesystem::create_directory(logs);
    writeSettings("[Application Settings]\nCreateLog=True\nFolderPath=" + logs + "\n");
    load(job("backup", "8:30 AM", "2:00"));
    tickAt(at(9, 2, 10));
    EXPECT_THAT(startedCommands(), ElementsAre("/usr/bin/backup"));
    IniFile log;
    log.setName(logs + "/log-21-12-2026.txt");
    EXPECT_EQ(log.Item("12/21/26 9:02:10 AM").Item("backup").Value,
              "\"backup\" was executed successfully.");
}

// The clocks going forward over a job's time start it once, by the daylight-saving rule;
// the hour they skip is no missed time on top of that.
TEST_F(CatchUpTest, SkippedHourOfTheClocksStartsOnce) {
    load(job("backup", "2:30 AM", "2:00"));
    RecordJobStarted("backup", {2027, 3, 12, 2, 30, 5});
    clock.setOffset(-5 * 3600);
    tickAt({2027, 3, 14, 1, 59, 50});
    clock.setOffset(-4 * 3600);
    tickAt({2027, 3, 14, 3, 0, 15});
    tickAt({2027, 3, 14, 3, 0, 40});
    EXPECT_THAT(startedCommands(), ElementsAre("/usr/bin/backup"));
    // Only the first tick's look back (Saturday's time, too late) is told, nothing made up.
    EXPECT_EQ(CatchUpWords("backup"), "missed Sat 2:30 AM, too late (limit 2:00)");
}

// A catch-up whose program cannot start is tried once, with the flag set as for any start.
TEST_F(CatchUpTest, FailedCatchUpIsTriedOnce) {
    load(job("backup", "8:30 AM", "2:00"));
    launcher.failing.push_back("/usr/bin/backup");
    tickAt(at(8, 0, 0));
    tickAt(at(9, 2, 10));
    tickAt(at(9, 2, 35));
    tickAt(at(9, 3, 0));
    EXPECT_THAT(startedCommands(), ElementsAre("/usr/bin/backup"));
    EXPECT_EQ(flagOf("backup"), "True");
    EXPECT_EQ(CatchUpWords("backup"), ""); // the job's result tells why it did not start
}

struct LimitCase {
    const char* text;
    CatchUpLimit::State state;
    int minutes;
};
void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class CatchUpValue : public ::testing::TestWithParam<LimitCase> {};

TEST_P(CatchUpValue, ReadsHoursAndMinutesUpTo2359) {
    const std::string text = GetParam().text;
    const CatchUpLimit limit = ReadCatchUp(&text);
    EXPECT_EQ(limit.state, GetParam().state);
    if (limit.state == CatchUpLimit::State::Limit) {
        EXPECT_EQ(limit.minutes, GetParam().minutes);
    }
}

using State = CatchUpLimit::State;
INSTANTIATE_TEST_SUITE_P(
    , CatchUpValue,
    ::testing::Values(LimitCase{"2:00", State::Limit, 120}, LimitCase{"02:05", State::Limit, 125},
                      LimitCase{"0:00", State::Limit, 0}, LimitCase{"23:59", State::Limit, 1439},
                      LimitCase{"", State::Never, 0}, LimitCase{"24:00", State::Unreadable, 0},
                      LimitCase{"2:60", State::Unreadable, 0},
                      LimitCase{"2:0", State::Unreadable, 0}, LimitCase{"2", State::Unreadable, 0},
                      LimitCase{"120", State::Unreadable, 0},
                      LimitCase{"-1:00", State::Unreadable, 0},
                      LimitCase{"2:00 PM", State::Unreadable, 0},
                      LimitCase{"1:02:03", State::Unreadable, 0}));

} // namespace
