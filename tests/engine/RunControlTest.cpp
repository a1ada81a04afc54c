// SPDX-License-Identifier: MIT
// Each run under control: real children, a clock the test moves and the run control's
// timer fired by hand.
#include "EngineFixture.h"

#include "engine/RunControl.h"
#include "engine/TaskCheck.h"
#include "tests/support/PollWatch.h"

#include <csignal>
#include <sstream>

namespace {

using Kind = JobResult::Kind;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using tickday::at;

// Whether the process runs: a zombie waiting for whoever adopted it has ended.
bool alive(pid_t pid) {
    // The line reads "pid (name) state ...", and the name may itself hold blanks and parentheses.
    // In "42 (a) b) S 1" the last ')' is the one that closes the name, and the state stands two
    // characters after it.
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t paren = stat.rfind(')');
    // npos is tested first, since npos + 2 would wrap round to a small index. A line without a
    // ')', such as an empty one, counts as not running.
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
}

// Drives real child processes by two separate means: the fake clock and timers decide when a
// limit, grace or retry is due, while the loop waits in real time for children to end. A test
// therefore moves the clock with after() and then serves the loop before it looks at results.
class RunControlTest : public EngineFixture {
protected:
    // A negative pid signals the whole process group; the check for a positive one matters because
    // kill(0) would hit the test's own group. The loop then takes in the ends before the run
    // control is cleared, and clock, timers and loop still exist here, as members are destroyed
    // after this body.
    ~RunControlTest() override {
        // Nothing is left running, nor followed for the next test.
        for (const pid_t pid : pids)
            if (pid > 0)
                kill(-pid, SIGKILL);
        loop.runUntil([] { return platform::FollowedProcessCount() == 0; });
        ClearRunControl();
    }
    std::string script(const std::string& name, const std::string& body) {
        return folder.writeScript(name, body);
    }
    // One job, due at 5:00 PM on Monday, with the given keys and program.
    void loadJob(const std::string& keys, const std::string& body,
                 const std::string& times = "Monday=5:00 PM\n") {
        // The times must end with a line break and the keys must not, as the flag's line brings
        // its own. Empty keys leave just a blank line.
        writeTaskFile("[Backup]\nCommandLine=" + script("backup", body) + "\n" + times + keys +
                      "\nHasRunToday=False\n");
        // A failure here leaves loadJob alone; the calling test would go on.
        ASSERT_TRUE(LoadTaskFile());
    }
    // Moves the clock on and lets the run control's timer fire, as its wait ran out.
    void after(int seconds) {
        // The clock goes first, so that whatever the timer starts already sees the new time.
        clock.advance(seconds);
        timers.fireAll();
    }
    // Serves the loop until no followed program is left.
    bool allEnded() {
        return loop.runUntil([] { return platform::FollowedProcessCount() == 0; });
    }
    // Call it right after a start, as it takes the group followed last; the destructor kills the
    // groups remembered here.
    void rememberGroup() { pids.push_back(platform::LastFollowedGroup()); }
    std::vector<std::string> history() const {
        std::vector<std::string> out;
        // Newest run first, in the order RunsOf gives them.
        for (const HistoryRun& run : RunsOf("Backup"))
            out.push_back(ResultWords(run.result) + " | " + RunByWords(run.by));
        return out;
    }
    // The job must have a result already, since it is dereferenced unchecked.
    std::string last() const { return ResultWords(*LastResultOf("Backup")); }

    // Five seconds past the job's default time, so the first tick finds it due.
    FakeClock clock{at(17, 0, 5)};
    FakeTimerService timers;
    PollWatch loop;
    std::vector<pid_t> pids;
};

// ---- The time limit ---------------------------------------------------------------------

struct LimitCase {
    const char* name;
    // Shell lines that follow the part common to all rows.
    std::string body;
    std::vector<int> waits; // seconds the clock moves on, the timer fired after each
    Kind kind;
    std::string words;
};
// googletest finds this overload by the argument's type and prints the row's name in place of its
// raw bytes.
void PrintTo(const LimitCase& row, std::ostream* out) {
    *out << row.name;
}

class TimeLimitTest : public RunControlTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(TimeLimitTest, ARunPastItsLimitIsStoppedWithItsWholeGroup) {
    const LimitCase& row = GetParam();
    // The script's first lines start a child whose ignored SIGTERM outlives the exec, so sleep
    // ignores it too, under the pid that $! gives. That pid is written to a .tmp file and moved
    // into place, so the test cannot read half a number.
    const std::string daemon = folder.file("daemon");
    // Every row's job leaves a child of its own that ignores SIGTERM.
    loadJob("TimeLimit=0:01", "(trap '' TERM; exec sleep 600) &\necho $! > " + daemon +
                                  ".tmp; mv " + daemon + ".tmp " + daemon + "\n" + row.body);
    // This tick makes the time-driven start, hence "its time" in the history below.
    TickProc(nullptr, 0, 0, 0);
    rememberGroup();
    EXPECT_TRUE(RunControlTimerArmed()) << "a run with a limit is watched";
    ASSERT_TRUE(loop.runUntil([&] { return !readFile(daemon).empty(); }));
    const pid_t helper = static_cast<pid_t>(std::stol(readFile(daemon)));
    // After each step of the clock the loop gets up to 300 ms of real time for signalled processes
    // to end. The outcome is not checked here, because a row may expect the job to live on, as
    // after the first 59 seconds of LimitHit.
    for (const int wait : row.waits) {
        after(wait);
        loop.runUntil([] { return platform::FollowedProcessCount() == 0; },
                      std::chrono::milliseconds(300));
    }
    ASSERT_TRUE(allEnded());
    EXPECT_EQ(LastResultOf("Backup")->kind, row.kind);
    EXPECT_EQ(last(), row.words);
    EXPECT_THAT(history(), ElementsAre(row.words + " | its time"));
    // The helper ignored SIGTERM, yet it must vanish without another step of the clock once the
    // run has ended by the limit.
    if (row.kind == Kind::Stopped) {
        EXPECT_TRUE(IsBadResult(*LastResultOf("Backup")));
        EXPECT_TRUE(loop.runUntil([&] { return !alive(helper); }))
            << "the job's own child goes with it";
    } else {
        // A run that ended by itself leaves its helper alone, so the test ends it; otherwise it
        // would sleep on for up to ten minutes.
        kill(helper, SIGKILL);
    }
    EXPECT_FALSE(RunControlTimerArmed()) << "nothing left to watch, no wake-up";
    EXPECT_EQ(timers.runningCount(), 0u);
}

// The limit 0:01 is H:MM, so 60 seconds. LimitHit goes to 59 and then 60; IgnoresTerm gets SIGTERM
// at 60 and reaches the ten seconds of grace with 5 + 5. The row names become parts of the test
// names, so they must be letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Rows, TimeLimitTest,
    ::testing::Values(
        LimitCase{
            "LimitHit", "sleep 600\n", {59, 1}, Kind::Stopped, "stopped after 0:01 (time limit)"},
        LimitCase{"LimitNotHit", "exit 0\n", {}, Kind::Exited, "ended OK at 5:00 PM (0 s)"},
        // It and its children ignore SIGTERM: SIGKILL after ten seconds ends them.
        LimitCase{"IgnoresTerm",
                  "trap '' TERM\nwhile :; do sleep 1; done\n",
                  {60, 5, 5},
                  Kind::Stopped,
                  "stopped after 0:01 (time limit)"},
        // The leader waits for a daemon of its own; both go at SIGTERM, the one that
        // ignores it with them.
        LimitCase{"GroupWithADaemon",
                  "sleep 600 &\nwait\n",
                  {60},
                  Kind::Stopped,
                  "stopped after 0:01 (time limit)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunControlTest, RunNowObeysTheLimitAndTheRowCountsTheMinutes) {
    loadJob("TimeLimit=0:02", "sleep 600\n");
    ASSERT_TRUE(RunJobNow("Backup"));
    rememberGroup();
    // From 5:00:05 to 5:01:50 is 105 seconds, shown as 0:01: full minutes are counted, not
    // rounded.
    EXPECT_EQ(ResultWordsAt(*LastResultOf("Backup"), at(17, 1, 50)), "running 0:01 of 0:02");
    after(60);
    EXPECT_EQ(platform::FollowedProcessCount(), 1) << "within its limit it runs on";
    after(60);
    ASSERT_TRUE(allEnded());
    EXPECT_EQ(last(), "stopped after 0:02 (time limit)");
    EXPECT_THAT(history(), ElementsAre("stopped after 0:02 (time limit) | Run now"));
    std::ostringstream out;
    std::ostringstream err;
    // The exit code is 1 because the job's last result is a bad one.
    EXPECT_EQ(RunTaskCommand({"--status", folder.file("Ticklane.ini")}, out, err), 1);
    EXPECT_THAT(out.str(), HasSubstr("stopped after 0:02 (time limit)"));
}

TEST_F(RunControlTest, WithoutTheKeysNothingIsWatched) {
    loadJob("", "sleep 600\n");
    ASSERT_TRUE(RunJobNow("Backup"));
    rememberGroup();
    EXPECT_FALSE(RunControlTimerArmed());
    EXPECT_EQ(timers.runningCount(), 0u);
    // Without IfRunning a second start goes ahead beside the first, and both groups have to be
    // remembered for the clean-up.
    ASSERT_TRUE(RunJobNow("Backup"));
    rememberGroup();
    EXPECT_EQ(LastResultOf("Backup")->running, 2) << "two runs overlap, as always";
    EXPECT_THAT(observer.controlTold, IsEmpty());
}

// ---- IfRunning ----------------------------------------------------------------------------

TEST_F(RunControlTest, SkipHoldsTheStartBackAndSaysWhichRunStillRuns) {
    loadJob("IfRunning=Skip", "sleep 600\n");
    ASSERT_TRUE(RunJobNow("Backup"));
    rememberGroup();
    // Moved on so that the 5:00 PM in the texts can only be the running one's start, not the time
    // of the refused start.
    clock.set(at(17, 5, 0));
    EXPECT_FALSE(RunJobNow("Backup"));
    EXPECT_EQ(platform::FollowedProcessCount(), 1);
    EXPECT_THAT(observer.controlTold,
                ElementsAre("\"Backup\" skipped: skipped: the run of 5:00 PM still runs"));
    // The refused start gets a history entry of its own, while the job's last result is left to
    // the run still going.
    EXPECT_THAT(history(), ElementsAre("skipped: the run of 5:00 PM still runs | Run now",
                                       "running since 5:00 PM | Run now"));
    EXPECT_EQ(last(), "running since 5:00 PM") << "the row keeps the run that goes on";
}

TEST_F(RunControlTest, StopEndsTheRunningOneThenStarts) {
    loadJob("IfRunning=Stop", "trap '' TERM\nwhile :; do sleep 1; done\n");
    ASSERT_TRUE(RunJobNow("Backup"));
    rememberGroup();
    // Exactly four minutes after the first start, which gives the 0:04 in the history below.
    clock.set(at(17, 4, 5));
    // The new run starts at once, although the old one ignores SIGTERM and is still alive; for up
    // to ten seconds both exist.
    ASSERT_TRUE(RunJobNow("Backup"));
    rememberGroup();
    EXPECT_THAT(observer.controlTold,
                ElementsAre("\"Backup\" stopped: stopped the run of 5:00 PM to start anew"));
    after(10); // the first ignores SIGTERM: SIGKILL after the grace
    // The one left is the new run; the old one goes at SIGKILL.
    ASSERT_TRUE(loop.runUntil([] { return platform::FollowedProcessCount() == 1; }));
    EXPECT_THAT(history(), ElementsAre("running since 5:04 PM | Run now",
                                       "stopped after 0:04 (next start) | Run now"));
}

// ---- Retries ------------------------------------------------------------------------------

TEST_F(RunControlTest, ARetrySucceedsOnTheSecondTryAndNothingIsTold) {
    // The first try finds no marker, creates it and fails; the second finds it and ends with 0.
    const std::string marker = folder.file("marker");
    loadJob("Retry=3\nRetryAfter=0:30",
            "[ -e " + marker + " ] && exit 0\n: > " + marker + "\nexit 1\n");
    TickProc(nullptr, 0, 0, 0);
    ASSERT_TRUE(allEnded());
    // RetryAfter is M:SS, so the retry is due at 5:00:35, which still reads as 5:00 PM.
    EXPECT_EQ(last(), "ended with exit code 1 at 5:00 PM, retry 1 of 3 at 5:00 PM");
    ASSERT_NE(PendingRetryOf("Backup"), nullptr);
    EXPECT_TRUE(RunControlTimerArmed());
    // This reaches 5:00:34, one second short; the next step lands on the due second itself.
    after(29);
    EXPECT_EQ(platform::FollowedProcessCount(), 0) << "not before its wait";
    after(1);
    ASSERT_TRUE(allEnded());
    EXPECT_EQ(last(), "ended OK at 5:00 PM (0 s)");
    EXPECT_THAT(history(), ElementsAre("ended OK at 5:00 PM (0 s) | a retry",
                                       "ended with exit code 1 at 5:00 PM | its time"));
    EXPECT_EQ(PendingRetryOf("Backup"), nullptr);
    EXPECT_FALSE(RunControlTimerArmed());
}

TEST_F(RunControlTest, RetriesStopAtTheJobsNextTimeWithOneMessageNamingTheAttempts) {
    // Run now at 5:00:05 and its time at 5:03: retries at 5:01:05 and 5:02:05, none at 5:03:05.
    loadJob("Retry=5\nRetryAfter=1:00", "exit 1\n", "Monday=5:03 PM\n");
    // No tick is made in this test, so the job's own time at 5:03 never starts it and the three
    // runs are the Run now and two retries.
    ASSERT_TRUE(RunJobNow("Backup"));
    ASSERT_TRUE(allEnded());
    after(60);
    ASSERT_TRUE(allEnded());
    EXPECT_EQ(last(), "ended with exit code 1 at 5:01 PM, retry 2 of 5 at 5:02 PM");
    after(60);
    ASSERT_TRUE(allEnded());
    // Once no retry is left, the row sums up the attempts; the history below still keeps each of
    // them separately.
    EXPECT_EQ(last(), "failed 3 times, last: exit code 1 at 5:02 PM");
    EXPECT_EQ(ResultWords(*LastResultOf("Backup"), ResultForm::Brief), "failed 3 times");
    EXPECT_EQ(PendingRetryOf("Backup"), nullptr);
    EXPECT_FALSE(RunControlTimerArmed());
    EXPECT_THAT(history(), ElementsAre("ended with exit code 1 at 5:02 PM | a retry",
                                       "ended with exit code 1 at 5:01 PM | a retry",
                                       "ended with exit code 1 at 5:00 PM | Run now"));
}

TEST_F(RunControlTest, NoRetryAfterAStopByTheLimitNorPastTheCatchUpLimit) {
    // No RetryAfter is given, yet a stop by the limit counts as final, so no retry may be pending
    // afterwards.
    loadJob("TimeLimit=0:01\nRetry=2", "sleep 600\n");
    TickProc(nullptr, 0, 0, 0);
    rememberGroup();
    after(60);
    ASSERT_TRUE(allEnded());
    EXPECT_EQ(PendingRetryOf("Backup"), nullptr);
    EXPECT_EQ(last(), "stopped after 0:01 (time limit)");

    // Due at 5:10 with CatchUp=0:01: a retry a minute after 5:10:05 would be too late.
    clock.set(at(17, 10, 5));
    loadJob("Retry=2\nCatchUp=0:01", "exit 1\n", "Monday=5:10 PM\n");
    // The clock has jumped ten minutes since the last tick, so what the tick remembers is dropped
    // before the next one.
    ForgetTickHistory();
    TickProc(nullptr, 0, 0, 0);
    ASSERT_TRUE(allEnded());
    // The retry would come at 5:11:05, 65 seconds after the due time, and CatchUp=0:01 allows 60.
    EXPECT_EQ(PendingRetryOf("Backup"), nullptr);
    EXPECT_EQ(last(), "ended with exit code 1 at 5:10 PM");
}

TEST_F(RunControlTest, AFailedStartIsRetriedToo) {
    writeTaskFile("[Backup]\nCommandLine=" + folder.file("missing") +
                  "\nMonday=5:00 PM\nRetry=1\nRetryAfter=0:10\nHasRunToday=False\n");
    ASSERT_TRUE(LoadTaskFile());
    TickProc(nullptr, 0, 0, 0);
    // A failed start leaves no process to wait for, so the retry is already planned when the tick
    // returns.
    ASSERT_NE(PendingRetryOf("Backup"), nullptr);
    after(10);
    // With Retry=1 the second failure is the last, and the words change to the count of attempts.
    EXPECT_EQ(PendingRetryOf("Backup"), nullptr);
    EXPECT_THAT(last(), HasSubstr("failed 2 times, last: could not start: "));
    EXPECT_THAT(history(), ElementsAre(HasSubstr("could not start"), HasSubstr("could not start")));
}

TEST_F(RunControlTest, TheTimerStoppedDropsThePendingRetryAndPlansNoneUntilItStarts) {
    loadJob("Retry=2\nRetryAfter=0:10", "exit 1\n");
    TickProc(nullptr, 0, 0, 0);
    ASSERT_TRUE(allEnded());
    ASSERT_NE(PendingRetryOf("Backup"), nullptr);
    // End Timer: the retry does not come, and the record no longer says it does.
    DropRetries();
    EXPECT_EQ(PendingRetryOf("Backup"), nullptr);
    EXPECT_FALSE(LastResultOf("Backup")->retryAt);
    EXPECT_EQ(last(), "ended with exit code 1 at 5:00 PM");
    // The results file must lose the retry as well, or the command line would go on announcing it.
    EXPECT_THAT(ReadJobResultsFile(JobResultsFile()),
                ElementsAre(::testing::Field(
                    &JobRecord::result,
                    ::testing::Field(&JobResult::retryAt, ::testing::Eq(std::nullopt)))));
    // Reaches 5:00:15, when the dropped retry would have been due.
    after(10);
    EXPECT_EQ(history().size(), 1u) << "nothing started while the timer is stopped";
    // A Run now meanwhile starts once and plans no retry.
    ASSERT_TRUE(RunJobNow("Backup"));
    ASSERT_TRUE(allEnded());
    EXPECT_EQ(PendingRetryOf("Backup"), nullptr);
    EXPECT_FALSE(RunControlTimerArmed());
    // Start Timer: a bad end is retried again.
    StartTickTimer();
    // Having been started is what allows retries again; stopping the tick timer does not forbid
    // them, as DropRetries does, so the bad end below plans one.
    StopTickTimer();
    ASSERT_TRUE(RunJobNow("Backup"));
    ASSERT_TRUE(allEnded());
    EXPECT_NE(PendingRetryOf("Backup"), nullptr);
}

// ---- Reading the keys -----------------------------------------------------------------------

TEST(RunControlKeys, ReadAsWrittenAndRefuseTheRest) {
    // Turns a reader's three outcomes into one text to compare: the number, "missing" or "bad".
    const auto read = [](ControlValue (*reader)(const std::string*), const std::string& text) {
        const ControlValue value = reader(&text);
        return value.state == ControlValue::State::Value     ? std::to_string(value.value)
               : value.state == ControlValue::State::Missing ? std::string("missing")
                                                             : std::string("bad");
    };
    // A time limit reads as H:MM and yields minutes, so 99:59 is 99 * 60 + 59 = 5999.
    EXPECT_EQ(read(ReadTimeLimit, "1:00"), "60");
    EXPECT_EQ(read(ReadTimeLimit, "99:59"), "5999");
    // An empty value counts as a key not given, not as a bad one.
    EXPECT_EQ(read(ReadTimeLimit, ""), "missing");
    for (const char* bad : {"0:00", "100:00", "1:60", "1", "1:5", " 1:00", "-1:00", "1h"})
        EXPECT_EQ(read(ReadTimeLimit, bad), "bad") << bad;
    EXPECT_EQ(read(ReadIfRunning, "skip"), std::to_string(static_cast<int>(IfRunning::Skip)));
    EXPECT_EQ(read(ReadIfRunning, "STOP"), std::to_string(static_cast<int>(IfRunning::Stop)));
    EXPECT_EQ(read(ReadIfRunning, "Wait"), "bad");
    EXPECT_EQ(read(ReadRetry, "10"), "10");
    EXPECT_EQ(read(ReadRetry, "0"), "0");
    for (const char* bad : {"11", "-1", "x", "1.5", "100"})
        EXPECT_EQ(read(ReadRetry, bad), "bad") << bad;
    // Unlike the time limit, this is M:SS and yields seconds: 10:00 is 600.
    EXPECT_EQ(read(ReadRetryAfter, "0:30"), "30");
    EXPECT_EQ(read(ReadRetryAfter, "10:00"), "600");
    EXPECT_EQ(read(ReadRetryAfter, "0:00"), "bad");
    EXPECT_EQ(read(ReadRetryAfter, "1:75"), "bad");
}

} // namespace

namespace {

// ---- The command line -----------------------------------------------------------------------

TEST_F(RunControlTest, TheCommandLineSaysTheLimitAPendingRetryAndValuesThatDoNotRead) {
    writeTaskFile("[Backup]\nCommandLine=/bin/true\nMonday=5:00 PM\nHasRunToday=False\n"
                  "TimeLimit=1:30\nRetry=2\n"
                  "[Odd]\nCommandLine=/bin/true\nMonday=6:00 PM\nHasRunToday=False\n"
                  "TimeLimit=0:00\nIfRunning=Wait\nRetry=11\nRetryAfter=1:75\n");
    ASSERT_TRUE(LoadTaskFile());
    // Each value that does not read is reported along with what holds in its place, so the job
    // still runs. A superset is asked for, as the check may have more to say.
    EXPECT_THAT(CheckTaskFile(folder.file("Ticklane.ini")),
                ::testing::IsSupersetOf(
                    {"[Odd] TimeLimit=0:00 is not a limit of H:MM from 0:01 to 99:59, so the run "
                     "has no limit",
                     "[Odd] IfRunning=Wait is not Parallel, Skip or Stop, so a start goes on "
                     "beside a run as Parallel",
                     "[Odd] Retry=11 is not a number from 0 to 10, so a bad end is not retried",
                     "[Odd] RetryAfter=1:75 is not a wait of M:SS from 0:01 to 99:59, so a retry "
                     "waits 1:00"}));
    // This process stands for the Ticklane that follows the runs.
    const TicklaneLock running(folder.path());
    // A bad end with retry 1 of 2 planned for 4:02 PM, recorded directly without running anything.
    RecordJobEnded("Backup", at(16, 0, 0), at(16, 1, 0), Kind::Exited, 1, {}, 1, 2, at(16, 2, 0));
    // At 4:01:10 the retry is 50 seconds away and shows as 1min, and 6:00 PM is 1:58:50 away and
    // shows as 1h 59min: waits are rounded up. The pending retry stands in place of Backup's 5:00
    // PM.
    EXPECT_THAT(ListNextStarts(folder.file("Ticklane.ini"), at(16, 1, 10)),
                ElementsAre(HasSubstr("JOB"),
                            "Mon 4:02 PM  1min      Backup (retry 1 of 2) (limit 1:30)",
                            "Mon 6:00 PM  1h 59min  Odd"));
    RecordJobStarted("Backup", at(16, 2, 0));
    // Passed by reference because the call asks for it; its value is not looked at here.
    bool bad = false;
    EXPECT_THAT(ListJobStatus(folder.file("Ticklane.ini"), at(16, 44, 0), bad),
                ::testing::Contains(HasSubstr("running since 4:02 PM, 0:42 of 1:30 (time limit)")));
}

} // namespace
