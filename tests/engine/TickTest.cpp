// SPDX-License-Identifier: MIT
#include "EngineFixture.h"

#include "engine/TaskCheck.h"
#include "engine/modTime.h"
#include "profile/ErrorValue.h"
#include "tests/support/ScopedZone.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using platform::DateTime;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using tickday::at;

namespace {

std::string job(const std::string& name, const std::string& monday, const std::string& flag,
                const std::string& command = "/usr/bin/job", const std::string& tuesday = "") {
    return "[" + name + "]\nCommandLine=" + command + "\nWindowMode=1\nMonday=" + monday +
           "\nTuesday=" + tuesday + "\nHasRunToday=" + flag + "\n";
}

class TickTest : public TickFixture {
protected:
    // The flag as the file on disk holds it.
    std::string savedFlagOf(const std::string& name) const {
        IniFile onDisk;
        onDisk.setName(folder.file("Ticklane.ini"));
        return onDisk.Item(name).Item("HasRunToday").Value;
    }
};

TEST_F(TickTest, TimerStartedBeforeTheWindowReArmsThenStartsOnce) {
    load(job("Backup", "5:00:00 PM", "True"));
    FakeTimerService timers;
    clock.set(at(16, 58, 10));
    StartTickTimer();
    EXPECT_EQ(timers.lastPeriodMs, 25000u);

    std::vector<std::string> labels;
    for (int tick = 0; tick < 6; ++tick) { // 16:58:35 to 17:00:40
        clock.advance(25);
        timers.fireAll();
        labels.push_back(observer.nearStart);
        if (tick == 0) {
            EXPECT_EQ(flagOf("Backup"), "False");
            EXPECT_EQ(savedFlagOf("Backup"), "False");
        }
    }

    EXPECT_EQ(labels[0], "\"Backup\"\r\n  in about 2 minutes.");
    // Later ticks of the window find the flag cleared and leave the label alone.
    EXPECT_EQ(labels[3], labels[0]); // 16:59:50
    EXPECT_EQ(labels[4], "");        // 17:00:15: started
    EXPECT_THAT(startedCommands(), ElementsAre("/usr/bin/job"));
    EXPECT_EQ(flagOf("Backup"), "True");
    EXPECT_EQ(savedFlagOf("Backup"), "True");
    StopTickTimer();
    EXPECT_EQ(timers.runningCount(), 0u);
}

TEST_F(TickTest, FlagStillSetWhenTheDueMinuteArrivesMeansNoStart) {
    load(job("Backup", "5:00:00 PM", "True"));
    tickAt(at(17, 0, 35));
    tickAt(at(17, 1, 0));
    EXPECT_THAT(launcher.started, IsEmpty());
    EXPECT_EQ(flagOf("Backup"), "True");
}

struct DueCase {
    const char* name;
    DateTime tick;
    bool started;
};
void PrintTo(const DueCase& c, std::ostream* os) {
    *os << c.name;
}

class DueMinute : public TickTest, public ::testing::WithParamInterface<DueCase> {};

TEST_P(DueMinute, SecondsOfTheJobTimeDoNotCount) {
    load(job("Nine", "9:00:30 AM", "False"));
    tickAt(GetParam().tick);
    EXPECT_EQ(launcher.started.size(), GetParam().started ? 1u : 0u);
    EXPECT_EQ(flagOf("Nine"), GetParam().started ? "True" : "False");
}

INSTANTIATE_TEST_SUITE_P(, DueMinute,
                         ::testing::Values(DueCase{"minuteBefore", at(8, 59, 59), false},
                                           DueCase{"firstSecond", at(9, 0, 0), true},
                                           DueCase{"lastSecond", at(9, 0, 59), true},
                                           DueCase{"minuteAfter", at(9, 1, 0), false},
                                           DueCase{"otherWeekday", at(9, 0, 10, 22), false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TickTest, SecondTickOfTheDueMinuteDoesNotStartAgain) {
    load(job("Nine", "9:00:00 AM", "False"));
    tickAt(at(9, 0, 5));
    tickAt(at(9, 0, 30));
    tickAt(at(9, 0, 55));
    EXPECT_EQ(launcher.started.size(), 1u);
}

TEST_F(TickTest, MidnightJobIsReArmedFromTheDayBefore) {
    // Monday's 12:00 AM ran last week; Tuesday's is the next one, reached across midnight.
    load(job("Midnight", "", "True", "/usr/bin/m", "12:00:00 AM") +
         job("Early", "", "True", "/usr/bin/e", "12:03:00 AM"));

    tickAt(at(23, 55, 50));
    EXPECT_EQ(flagOf("Midnight"), "True");

    tickAt(at(23, 56, 15));
    EXPECT_EQ(flagOf("Midnight"), "False");
    EXPECT_EQ(savedFlagOf("Midnight"), "False");
    EXPECT_EQ(observer.nearStart, "\"Midnight\"\r\n  in about 4 minutes.");
    EXPECT_EQ(flagOf("Early"), "True"); // seven minutes ahead

    tickAt(at(23, 59, 5));
    EXPECT_EQ(flagOf("Early"), "False");
    EXPECT_EQ(observer.nearStart, "\"Early\"\r\n  in about 4 minutes.");

    tickAt(at(0, 0, 5, 22));
    tickAt(at(0, 3, 5, 22));
    EXPECT_THAT(startedCommands(), ElementsAre("/usr/bin/m", "/usr/bin/e"));
}

TEST_F(TickTest, JobDueJustBeforeMidnightIsNotReArmedInItsOwnMinute) {
    load(job("Both", "11:58:00 PM", "False", "/usr/bin/both", "12:01:00 AM"));
    tickAt(at(23, 58, 10));
    tickAt(at(23, 58, 35));
    EXPECT_EQ(launcher.started.size(), 1u);
    EXPECT_EQ(flagOf("Both"), "True");

    tickAt(at(23, 59, 0));
    EXPECT_EQ(flagOf("Both"), "False");
    tickAt(at(0, 1, 0, 22));
    EXPECT_EQ(launcher.started.size(), 2u);
}

TEST_F(TickTest, LabelFollowsFileOrderWithinATick) {
    load(job("First", "5:02:00 PM", "True") + job("Second", "5:03:00 PM", "True"));
    tickAt(at(17, 0, 0));
    EXPECT_EQ(flagOf("First"), "False");
    EXPECT_EQ(flagOf("Second"), "False");
    EXPECT_EQ(observer.nearStart, "\"Second\"\r\n  in about 3 minutes.");
}

TEST_F(TickTest, StartThenReArmShowsTheReArmedJob) {
    load(job("Now", "5:00:00 PM", "False") + job("Soon", "5:01:00 PM", "True"));
    tickAt(at(17, 0, 0));
    EXPECT_EQ(launcher.started.size(), 1u);
    EXPECT_EQ(observer.nearStart, "\"Soon\"\r\n  in about 1 minutes.");
}

TEST_F(TickTest, ReArmThenStartEndsWithAnEmptyLabel) {
    load(job("Soon", "5:01:00 PM", "True") + job("Now", "5:00:00 PM", "False"));
    tickAt(at(17, 0, 0));
    EXPECT_EQ(launcher.started.size(), 1u);
    EXPECT_EQ(flagOf("Soon"), "False");
    EXPECT_EQ(observer.nearStart, "");
}

TEST_F(TickTest, StartsAreLoggedWithTheTickTimeButFailuresAreNot) {
    const std::string logs = folder.file("logs");
    std::filesystem::create_directory(logs);
    writeSettings("[Application Settings]\nCreateLog=True\nFolderPath=" + logs + "\n");
    load(job("Good", "5:00:00 PM", "False", "/usr/bin/good") +
         job("Missing", "5:00:00 PM", "False", "/no/such/program") +
         job("Also", "5:00:00 PM", "False", "/usr/bin/also"));
    launcher.failing = {"/no/such/program"};
    observer.nearStart = "old";

    tickAt(at(17, 0, 20));

    EXPECT_THAT(startedCommands(),
                ElementsAre("/usr/bin/good", "/no/such/program", "/usr/bin/also"));
    EXPECT_EQ(flagOf("Missing"), "True");
    EXPECT_EQ(savedFlagOf("Missing"), "True");
    EXPECT_EQ(observer.nearStart, "");
    EXPECT_EQ(readFile(logs + "/log-21-12-2026.txt"), "[12/21/26 5:00:20 PM]\n"
                                                      "Good=\"Good\" was executed successfully.\n"
                                                      "Also=\"Also\" was executed successfully.\n");
}

TEST_F(TickTest, CommandLineReachesTheLauncherAsWritten) {
    const std::string command = "/usr/bin/printf '%s\\n' \"a; b\" '$(rm -rf x)' `id` | tee y";
    load("[Shell]\nCommandLine=" + command + "\nMonday=5:00 PM\nHasRunToday=False\n");
    tickAt(at(17, 0, 0));
    ASSERT_EQ(launcher.started.size(), 1u);
    EXPECT_EQ(launcher.started[0].commandLine, command);
    EXPECT_EQ(launcher.started[0].windowStyle, 1); // no WindowMode: a normal window
}

TEST_F(TickTest, JobsThatCannotRunAreSkippedAlone) {
    load(job("BadHour", "25:00", "False") + job("Word", "soon", "False") +
         "[NoFlag]\nCommandLine=/usr/bin/noflag\nMonday=5:00:00 PM\n" +
         job("OddFlag", "5:00:00 PM", "Yes") + "[Empty]\n" + job("Fine", "5:00:00 PM", "False"));
    tickAt(at(17, 0, 0));
    EXPECT_THAT(startedCommands(), ElementsAre("/usr/bin/job"));
    EXPECT_EQ(flagOf("Fine"), "True");
    EXPECT_EQ(flagOf("OddFlag"), "Yes");
    EXPECT_THROW(gTaskFile->Item("NoFlag").Item("HasRunToday"), ErrorValue);

    // In the re-arm window an odd flag counts as set and is re-armed.
    tickAt(at(16, 58, 0, 28));
    EXPECT_EQ(flagOf("OddFlag"), "False");
}

// A start that fails is told in the words --check uses for the same fault of the job.
TEST_F(TickTest, FailedStartIsToldInTheCheckWords) {
    const std::string badQuote = "echo \"unterminated";
    load(job("Bad quote", "5:00:00 PM", "False", badQuote));
    launcher.failing.push_back(badQuote);
    tickAt(at(17, 0, 0));
    ASSERT_NE(LastResultOf("Bad quote"), nullptr);
    const std::string reason = LastResultOf("Bad quote")->reason;
    EXPECT_EQ(reason, kUnsplitCommandLine);
    EXPECT_THAT(CheckTaskFile(folder.file("Ticklane.ini")),
                ::testing::Contains("[Bad quote] " + reason));
    EXPECT_EQ(StartFailureReason("/nonexistent/rsync -a", ENOENT),
              "/nonexistent/rsync: No such file or directory");
    // No program to name: the words of --check, not a system error that says nothing.
    for (const auto& [commandLine, words] :
         {std::pair{"", "no CommandLine"}, std::pair{"\"\" -a", "CommandLine names no program"}}) {
        EXPECT_EQ(StartFailureReason(commandLine, EINVAL), words) << commandLine;
        writeTaskFile(job("Nothing", "5:00:00 PM", "False", commandLine));
        EXPECT_THAT(CheckTaskFile(folder.file("Ticklane.ini")),
                    ::testing::Contains(::testing::HasSubstr(words)))
            << commandLine;
    }
}

TEST_F(TickTest, TickThatChangesNothingTouchesNoFile) {
    const std::string path = writeTaskFile(job("Later", "9:00:00 PM", "False"));
    ASSERT_TRUE(LoadTaskFile());
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    tickAt(at(17, 0, 0));
    tickAt(at(17, 0, 25));
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST_F(TickTest, FailedFlagWriteStillGuardsTheMinute) {
    load(job("Nine", "9:00:00 AM", "False"));
    // The task file's folder vanishes: the flag cannot be saved, memory still holds it.
    std::filesystem::remove_all(folder.path());
    tickAt(at(9, 0, 5));
    tickAt(at(9, 0, 30));
    EXPECT_EQ(launcher.started.size(), 1u);
    EXPECT_EQ(flagOf("Nine"), "True");
    std::filesystem::create_directory(folder.path());
}

// A script or an editor that truncates the task file and writes it in two parts: a tick in
// the pause starts the job from memory and leaves the half file alone, so the writer's rest
// lands in the file and not in one replaced under it; the flag is written at a later tick.
TEST_F(TickTest, TickBetweenTheTwoPartsOfAWriteTearsAndLosesNothing) {
    load(job("Nine", "9:00:00 AM", "False") + job("Other", "10:00:00 AM", "False"));
    const std::string path = gTaskFile->Name();
    const std::string theirs = job("Other", "10:00:00 AM", "False", "/usr/bin/other") +
                               job("Nine", "9:00:00 AM", "False") +
                               job("Added", "11:00:00 AM", "False");
    const std::size_t firstPart = std::string("[Other]\nComm").size();
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, theirs.data(), firstPart), static_cast<ssize_t>(firstPart));
    tickAt(at(9, 0, 5));
    EXPECT_EQ(launcher.started.size(), 1u);
    EXPECT_EQ(flagOf("Nine"), "True");
    EXPECT_EQ(readFile(path), theirs.substr(0, firstPart)) << "the half file was written over";
    const std::size_t rest = theirs.size() - firstPart;
    ASSERT_EQ(::write(fd, theirs.data() + firstPart, rest), static_cast<ssize_t>(rest));
    ::close(fd);
    EXPECT_EQ(readFile(path), theirs);

    backdate(path); // the writer is done
    tickAt(at(9, 0, 30));
    EXPECT_EQ(launcher.started.size(), 1u);
    std::string flagged = theirs;
    const std::string nineFlag = "Tuesday=\nHasRunToday=False\n[Added]";
    flagged.replace(flagged.find(nineFlag), nineFlag.size(), "Tuesday=\nHasRunToday=True\n[Added]");
    EXPECT_EQ(readFile(path), flagged);
}

TEST_F(TickTest, TaskFileReloadedInTheDueMinuteDoesNotStartTheJobAgain) {
    load(job("Nine", "9:00:00 AM", "False"));
    tickAt(at(9, 0, 5));
    // An outside edit within the minute: the flag back to "False", the name in other
    // letters, and a new job due in the same minute.
    load(job("NINE", "9:00:00 AM", "False", "/usr/bin/nine") +
         job("Added", "9:00:00 AM", "False", "/usr/bin/added"));
    tickAt(at(9, 0, 30));
    EXPECT_THAT(startedCommands(), ElementsAre("/usr/bin/job", "/usr/bin/added"));
    EXPECT_EQ(flagOf("Nine"), "True");
    // The edit was made just now, and its writer may not be done: the flags wait for the
    // next tick, which finds it settled.
    EXPECT_EQ(savedFlagOf("Nine"), "False");
    backdate(gTaskFile->Name());
    tickAt(at(9, 0, 55));
    EXPECT_EQ(launcher.started.size(), 2u);
    EXPECT_EQ(savedFlagOf("Nine"), "True");
    EXPECT_EQ(savedFlagOf("Added"), "True");

    // The record lasts the minute: next week's start comes as ever.
    load(job("Nine", "9:00:00 AM", "False"));
    tickAt(at(9, 0, 5, 28));
    EXPECT_EQ(launcher.started.size(), 3u);
}

// A zone fixed this many seconds east of UTC, in the form TZ takes ("TLZ-01:30:00").
std::string fixedZone(const char* name, long east) {
    const long span = east < 0 ? -east : east;
    char text[32];
    std::snprintf(text, sizeof text, "%s%c%02ld:%02ld:%02ld", name, east < 0 ? '+' : '-',
                  span / 3600, span / 60 % 60, span % 60);
    return text;
}

// The real clock, with TZ changed between two ticks as a desktop changes it.
// The test sets TZ itself, without tzset(): the tick must see the change on its own.
// The tick remembers where each job's entry for today stood; a job whose entries moved, or
// whose old place now holds another day's key, is still read by its key.
TEST_F(TickTest, TodaysEntryIsFoundWhereverItNowStands) {
    load(job("Moved", "9:00:00 AM", "False"));
    tickAt(at(8, 59, 30));
    load("[Moved]\nmonday=9:01:00 AM\nCommandLine=/usr/bin/job\nTuesday=9:00:00 AM\n"
         "HasRunToday=False\n[No Monday]\nCommandLine=/usr/bin/none\nTuesday=9:00:00 AM\n"
         "HasRunToday=False\n");
    tickAt(at(9, 0, 5));
    EXPECT_THAT(startedCommands(), IsEmpty());
    tickAt(at(9, 1, 5));
    EXPECT_THAT(startedCommands(), ElementsAre("/usr/bin/job"));
}

class TickZoneTest : public EngineFixture {
protected:
    ScopedZone zone;
    RecordingProcessLauncher launcher;
};

TEST_F(TickZoneTest, NextTickUsesTheZoneInForceWithoutARestart) {
    writeTaskFile(job("Noon", "12:00 PM", "False", "/bin/true") +
                  "Tuesday=12:00 PM\nWednesday=12:00 PM\nThursday=12:00 PM\nFriday=12:00 PM\n"
                  "Saturday=12:00 PM\nSunday=12:00 PM\n");
    ASSERT_TRUE(LoadTaskFile());
    // A zone in which it is 12:00:05 now, so the job is due for the next 55 seconds, and one
    // six hours behind it, in which it is not.
    constexpr long kDay = 24 * 3600;
    const long utcSecond = static_cast<long>(std::time(nullptr) % kDay);
    long east = ((12 * 3600 + 5 - utcSecond) % kDay + kDay) % kDay;
    if (east > kDay / 2)
        east -= kDay;
    setenv("TZ", fixedZone("TLA", east - 6 * 3600).c_str(), 1);
    TickProc(nullptr, 0, gTimerId, 0);
    EXPECT_THAT(launcher.started, IsEmpty());

    setenv("TZ", fixedZone("TLB", east).c_str(), 1);
    TickProc(nullptr, 0, gTimerId, 0);
    EXPECT_EQ(launcher.started.size(), 1u);
    EXPECT_EQ(gTaskFile->Item("Noon").Item("HasRunToday").Value, "True");
}

// A clock that follows the zone TZ names (the suite's is America/New_York), standing at
// an instant the test moves, so that ticks cross a daylight-saving change.
class ZoneClock final : public platform::Clock {
public:
    explicit ZoneClock(std::time_t t) : t_(t) { platform::setClock(this); }
    ~ZoneClock() override { platform::setClock(nullptr); }
    DateTime now() const override { return local().time; }
    platform::LocalTime local() const override { return platform::LocalTimeOf(t_); }
    void advance(std::time_t seconds) { t_ += seconds; }

private:
    std::time_t t_;
};

struct ChangeDay {
    const char* name;
    const char* sunday; // the job's time on Sunday
    const char* flag;
    std::time_t from; // the first tick, as seconds since the epoch
    std::time_t until;
    std::size_t starts;
};

void PrintTo(const ChangeDay& c, std::ostream* os) {
    *os << c.name;
}

class ChangeDayTest : public TickTest, public ::testing::WithParamInterface<ChangeDay> {};

// 2027-03-14 06:50 UTC is 1:50 AM EST, before the clocks skip from 2:00 to 3:00;
// 2027-11-07 04:50 UTC is 12:50 AM EDT, before the hour from 1:00 to 2:00 repeats.
constexpr std::time_t kSpring = 1805007000;
constexpr std::time_t kFall = 1825563000;

TEST_P(ChangeDayTest, JobStartsOnceOnTheDayOfTheChange) {
    const ChangeDay& c = GetParam();
    writeTaskFile("[Job]\nCommandLine=/usr/bin/job\nSunday=" + std::string(c.sunday) +
                  "\nHasRunToday=" + c.flag + "\n");
    ASSERT_TRUE(LoadTaskFile());
    ZoneClock zone(c.from);
    for (std::time_t t = c.from; t < c.until; t += 25, zone.advance(25))
        TickProc(nullptr, 0, 0, 0);
    EXPECT_EQ(launcher.started.size(), c.starts);
}

INSTANTIATE_TEST_SUITE_P(
    Tick, ChangeDayTest,
    ::testing::Values(
        // Ran the day before: re-armed at 3:00, since 2:56 to 2:59 never come.
        ChangeDay{"threeAfterSkippedHour", "3:00 AM", "True", kSpring, kSpring + 3600, 1},
        // Started at the first tick after the skip, once.
        ChangeDay{"inSkippedHour", "2:30 AM", "False", kSpring, kSpring + 3600, 1},
        // The repeated hour: the first pass only.
        ChangeDay{"oneBeforeRepeatedHour", "1:00 AM", "False", kFall, kFall + 9000, 1},
        ChangeDay{"halfPastOneRepeated", "1:30 AM", "False", kFall, kFall + 9000, 1},
        ChangeDay{"twoAfterRepeatedHour", "2:00 AM", "False", kFall, kFall + 9000, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TickTimer, StoppingIsHarmlessAndARefusedTimerLeavesNoId) {
    FakeTimerService timers;
    gTimerId = 0;
    StopTickTimer();
    StartTickTimer();
    EXPECT_GT(gTimerId, 0);
    StopTickTimer();
    StopTickTimer();
    EXPECT_EQ(timers.runningCount(), 0u);

    timers.refuse = true;
    StartTickTimer();
    EXPECT_EQ(gTimerId, 0);
    StopTickTimer();
}

} // namespace
