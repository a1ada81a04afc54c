// SPDX-License-Identifier: MIT
#include "EngineFixture.h"

#include "engine/JobResults.h"
#include "engine/TaskCheck.h"
#include "engine/modTime.h"
#include "platform/FileService.h"
#include "tests/support/ForkedCheck.h"
#include "tests/support/PollWatch.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using platform::DateTime;
using Kind = JobResult::Kind;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// 21 December 2026 is a Monday.
constexpr DateTime at(int hour, int minute, int second = 0, int day = 21) {
    return {2026, 12, day, hour, minute, second};
}

JobResult result(Kind kind, DateTime started, DateTime ended = {}, int code = 0,
                 std::string reason = {}, int running = 0) {
    JobResult r;
    r.kind = kind;
    r.started = started;
    r.ended = ended;
    r.code = code;
    r.reason = std::move(reason);
    r.running = running;
    return r;
}

bool sameResult(const JobResult& a, const JobResult& b) {
    return a.kind == b.kind && a.started == b.started && a.ended == b.ended && a.code == b.code &&
           a.reason == b.reason && a.running == b.running;
}

// ---- Words ------------------------------------------------------------------------------

struct WordsCase {
    const char* name;
    JobResult result;
    std::string words;
    bool bad;
};
void PrintTo(const WordsCase& row, std::ostream* out) {
    *out << row.name;
}

class ResultWordsTest : public ::testing::TestWithParam<WordsCase> {};

TEST_P(ResultWordsTest, SaysTheResultPlainlyAndTellsTheBadOnes) {
    EXPECT_EQ(ResultWords(GetParam().result), GetParam().words);
    EXPECT_EQ(IsBadResult(GetParam().result), GetParam().bad);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ResultWordsTest,
    ::testing::Values(
        WordsCase{"Running", result(Kind::Running, at(17, 0), {}, 0, {}, 1),
                  "running since 5:00 PM", false},
        WordsCase{"RunsOverlap", result(Kind::Running, at(17, 0), {}, 0, {}, 2),
                  "running since 5:00 PM (2 runs overlap)", false},
        WordsCase{"EndNotSeen", result(Kind::Running, at(17, 0)),
                  "started at 5:00 PM, end not seen", false},
        WordsCase{"EndedOk", result(Kind::Exited, at(17, 0), at(17, 3, 20)),
                  "ended OK at 5:03 PM (3 min)", false},
        WordsCase{"EndedOkInSeconds", result(Kind::Exited, at(17, 0), at(17, 0, 42)),
                  "ended OK at 5:00 PM (42 s)", false},
        WordsCase{"EndedOkOverMidnight", result(Kind::Exited, at(23, 0), at(1, 5, 0, 22)),
                  "ended OK at 1:05 AM (2 h 5 min)", false},
        WordsCase{"ExitCode", result(Kind::Exited, at(17, 0), at(17, 5), 23),
                  "ended with exit code 23 at 5:05 PM", true},
        WordsCase{"ExitWhileAnotherRuns", result(Kind::Exited, at(17, 0), at(17, 5), 23, {}, 1),
                  "ended with exit code 23 at 5:05 PM (1 run still running)", true},
        WordsCase{"Signal", result(Kind::Signalled, at(17, 0), at(17, 1), 9),
                  "killed by signal 9 at 5:01 PM", true},
        WordsCase{
            "NotStarted",
            result(Kind::NotStarted, at(17, 0), {}, 0, "/usr/bin/rsync: No such file or directory"),
            "could not start: /usr/bin/rsync: No such file or directory", true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The file's form --------------------------------------------------------------------

TEST(JobRecords, ReadBackAsWritten) {
    std::vector<JobRecord> records{
        {"Backup", result(Kind::Exited, at(17, 0), at(17, 5), 23), at(17, 0)},
        {"Odd\tname\\with\nbreaks", result(Kind::NotStarted, at(9, 30), {}, 0, "x: tab\there"),
         std::nullopt},
        {"Long one", result(Kind::Running, at(8, 0), {}, 0, {}, 2), at(8, 0)},
        {"Killed", result(Kind::Signalled, at(6, 0), at(6, 1), 15), at(6, 0)}};
    const std::string text = FormatJobRecords(records);
    // One line a job under the heading, whatever its description holds.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
    const std::vector<JobRecord> back = ParseJobRecords(text);
    ASSERT_EQ(back.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(back[i].description, records[i].description);
        EXPECT_TRUE(sameResult(back[i].result, records[i].result)) << i;
        EXPECT_EQ(back[i].lastStart, records[i].lastStart) << i;
    }
}

struct DamageCase {
    const char* name;
    std::string damaged; // follows one good line
};
void PrintTo(const DamageCase& row, std::ostream* out) {
    *out << row.name;
}

class DamagedRecordsTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedRecordsTest, ReadAsFarAsTheyGo) {
    const std::string good =
        FormatJobRecords({{"Good", result(Kind::Exited, at(17, 0), at(17, 1), 0), at(17, 0)}});
    const std::string tail =
        FormatJobRecords({{"After", result(Kind::Exited, at(18, 0), at(18, 1), 1), at(18, 0)}});
    const std::vector<JobRecord> back =
        ParseJobRecords(good + GetParam().damaged + tail.substr(tail.find('\n') + 1));
    std::vector<std::string> names;
    for (const JobRecord& r : back)
        names.push_back(r.description);
    EXPECT_THAT(names, ElementsAre("Good", "After"));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DamagedRecordsTest,
    ::testing::Values(
        DamageCase{"UnknownKind", "done\t2026-12-21T17:00:00\t-\t0\t0\t-\tX\t\n"},
        DamageCase{"BadTime", "exited\t2026-13-21T17:00:00\t2026-12-21T17:00:00\t0\t0\t-\tX\t\n"},
        DamageCase{"EndMissing", "exited\t2026-12-21T17:00:00\t-\t0\t0\t-\tX\t\n"},
        DamageCase{"TooFewFields", "exited\t2026-12-21T17:00:00\n"},
        DamageCase{"NegativeCode",
                   "exited\t2026-12-21T17:00:00\t2026-12-21T17:00:01\t-1\t0\t-\tX\t\n"},
        DamageCase{"BadEscape", "running\t2026-12-21T17:00:00\t-\t0\t0\t-\tX\\q\t\n"},
        DamageCase{"NoDescription", "running\t2026-12-21T17:00:00\t-\t0\t0\t-\t\t\n"},
        DamageCase{"BinaryNoise", std::string("\0\xff\t\t\t\t\t\t\t\n", 10)},
        DamageCase{"BlankLine", "\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JobRecords, ATornLastLineIsLeftOut) {
    const std::string text =
        FormatJobRecords({{"Whole", result(Kind::Exited, at(17, 0), at(17, 1), 0), at(17, 0)},
                          {"Torn", result(Kind::Exited, at(17, 0), at(17, 1), 0), at(17, 0)}});
    const std::vector<JobRecord> back = ParseJobRecords(text.substr(0, text.size() - 1));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].description, "Whole");
}

// ---- The store --------------------------------------------------------------------------

class JobResultsStoreTest : public EngineFixture {
protected:
    std::string resultsPath() const { return folder.file("Ticklane.results"); }
    std::vector<std::string> temporaries() const { return temporariesOf("Ticklane.results"); }
};

TEST_F(JobResultsStoreTest, ResultsSurviveARestartAndARunningOneIsNoLongerWatched) {
    LoadJobResults(resultsPath(), {"Backup", "Mail", "Long"});
    RecordJobStarted("Backup", at(17, 0));
    RecordJobEnded("Backup", at(17, 0), at(17, 5), Kind::Exited, 23);
    RecordJobStartFailed("Mail", at(17, 1), "mail: No such file or directory");
    RecordJobStarted("Long", at(17, 2));
    ClearJobResults();
    EXPECT_EQ(LastResultOf("Backup"), nullptr);

    LoadJobResults(resultsPath(), {"Backup", "Mail", "Long"});
    ASSERT_NE(LastResultOf("backup"), nullptr) << "jobs match whatever their case";
    EXPECT_TRUE(
        sameResult(*LastResultOf("Backup"), result(Kind::Exited, at(17, 0), at(17, 5), 23)));
    EXPECT_EQ(LastStartOf("Backup"), at(17, 0));
    EXPECT_TRUE(sameResult(*LastResultOf("Mail"), result(Kind::NotStarted, at(17, 1), {}, 0,
                                                         "mail: No such file or directory")));
    EXPECT_EQ(LastStartOf("Mail"), std::nullopt) << "a failed start is no start";
    EXPECT_EQ(ResultWords(*LastResultOf("Long")), "started at 5:02 PM, end not seen");
}

TEST_F(JobResultsStoreTest, AStopAndASeriesOfRetriesAreKeptAndAPendingRetryDiesWithItsTicklane) {
    LoadJobResults(resultsPath(), {"Backup", "Mail", "Plain"});
    RecordJobEnded("Backup", at(17, 0), at(18, 0), Kind::Stopped, 3600, kStoppedByLimit);
    RecordJobEnded("Mail", at(17, 0), at(17, 5), Kind::Exited, 1, {}, 2, 3, at(17, 6));
    RecordJobEnded("Plain", at(17, 0), at(17, 5), Kind::Exited, 1);
    const std::string text = readFile(resultsPath());
    EXPECT_THAT(text, ::testing::HasSubstr("\ttime limit\n"));
    EXPECT_THAT(text, ::testing::HasSubstr("\t2/3@2026-12-21T17:06:00\n"));
    EXPECT_THAT(text, ::testing::HasSubstr("Plain\t\n")) << "no retries: the record keeps its form";
    EXPECT_EQ(ResultWords(ParseJobRecords(text)[1].result),
              "ended with exit code 1 at 5:05 PM, retry 2 of 3 at 5:06 PM");
    ClearJobResults();
    LoadJobResults(resultsPath(), {"Backup", "Mail", "Plain"});
    EXPECT_EQ(ResultWords(*LastResultOf("Backup")), "stopped after 1:00 (time limit)");
    EXPECT_EQ(ResultWords(*LastResultOf("Mail")), "failed 2 times, last: exit code 1 at 5:05 PM");
}

TEST_F(JobResultsStoreTest, OneRecordAJobHoldingItsLatestRun) {
    LoadJobResults(resultsPath(), {"Backup"});
    RecordJobStarted("Backup", at(17, 0));
    RecordJobStarted("BACKUP", at(17, 10)); // the first is still running
    EXPECT_EQ(LastResultOf("Backup")->running, 2);
    RecordJobEnded("Backup", at(17, 0), at(17, 12), Kind::Signalled, 9);
    EXPECT_TRUE(sameResult(*LastResultOf("Backup"),
                           result(Kind::Signalled, at(17, 0), at(17, 12), 9, {}, 1)));
    EXPECT_EQ(LastStartOf("Backup"), at(17, 10));
    RecordJobEnded("Backup", at(17, 10), at(17, 15), Kind::Exited, 0);
    EXPECT_EQ(LastResultOf("Backup")->running, 0);
    EXPECT_EQ(ParseJobRecords(readFile(resultsPath())).size(), 1u);
    // The window heard of each change, with the record as it then stood.
    ASSERT_EQ(window.results.size(), 4u);
    EXPECT_EQ(window.results[1].second.running, 2);
    EXPECT_EQ(window.results[2].second.kind, Kind::Signalled);
}

TEST_F(JobResultsStoreTest, RenamedAndDeletedJobsLoseTheirRecordAndOutput) {
    LoadJobResults(resultsPath(), {"Keep", "Rename", "Delete"});
    for (const char* job : {"Keep", "Rename", "Delete"}) {
        RecordJobStarted(job, at(17, 0));
        const std::string output = NewOutputFileFor(job, at(17, 0));
        ASSERT_FALSE(output.empty());

        std::ofstream(output) << job;
    }
    PruneJobResults({"keep", "Renamed"});
    EXPECT_NE(LastResultOf("Keep"), nullptr);
    EXPECT_EQ(LastResultOf("Rename"), nullptr);
    EXPECT_EQ(LastResultOf("Delete"), nullptr);
    EXPECT_EQ(OutputFilesOf("Keep").size(), 1u);
    EXPECT_THAT(OutputFilesOf("Rename"), IsEmpty());
    EXPECT_THAT(OutputFilesOf("Delete"), IsEmpty());
    // So is the file; a later load prunes too.
    ClearJobResults();
    LoadJobResults(resultsPath(), {"Other"});
    EXPECT_EQ(LastResultOf("Keep"), nullptr);
    EXPECT_THAT(ParseJobRecords(readFile(resultsPath())), IsEmpty());
}

TEST_F(JobResultsStoreTest, OutputOfTheLastFiveRunsIsKeptNewestFirst) {
    LoadJobResults(resultsPath(), {"a/../b"});
    std::vector<std::string> made;
    for (int run = 0; run < 7; ++run) {
        // Two runs in one second are still told apart.
        made.push_back(NewOutputFileFor("a/../b", at(17, run / 2)));
        std::ofstream(made.back()) << run;
    }
    const std::vector<std::string> kept = OutputFilesOf("A/../B");
    EXPECT_EQ(kept, (std::vector<std::string>{made[6], made[5], made[4], made[3], made[2]}));
    // The job's folder is inside the output folder, whatever its description says.
    const std::string outputFolder = folder.file("Ticklane.output") + "/";
    for (const std::string& file : kept)
        EXPECT_EQ(std::filesystem::path(file).parent_path().parent_path().string() + "/",
                  outputFolder);
}

TEST_F(JobResultsStoreTest, ADamagedFileLoadsAsFarAsItReads) {
    const std::string good =
        FormatJobRecords({{"Backup", result(Kind::Exited, at(17, 0), at(17, 5), 23), at(17, 0)}});
    folder.write("Ticklane.results", good + "garbage\x01\n\xff\xfe" + std::string(3, '\0'));
    LoadJobResults(resultsPath(), {"Backup"});
    ASSERT_NE(LastResultOf("Backup"), nullptr);
    EXPECT_EQ(LastResultOf("Backup")->code, 23);
}

// A process killed at any moment while it writes results leaves the file whole: every
// job's record reads back, the old one or the new one.
TEST_F(JobResultsStoreTest, AKillDuringAWriteLeavesAWholeFile) {
    std::vector<std::string> jobs;
    for (int i = 0; i < 300; ++i)
        jobs.push_back("Job " + std::to_string(i));
    LoadJobResults(resultsPath(), jobs);
    for (const std::string& job : jobs)
        RecordJobStarted(job, at(17, 0));
    ClearJobResults();

    std::mt19937 random(20261225);
    std::uniform_int_distribution<int> delay(0, 3000);
    int midWrite = 0;
    for (int round = 0; round < 150; ++round) {
        const bool killed = KilledWhileWorking(
            [&] { LoadJobResults(resultsPath(), jobs); },
            [] {
                for (int n = 0;; ++n) {
                    if (n % 2 == 0)
                        RecordJobStarted("Job 7", at(17, n % 60));
                    else
                        RecordJobEnded("Job 7", at(17, 0), at(18, n % 60), Kind::Exited, n % 100);
                }
            },
            std::chrono::microseconds(delay(random)));
        ASSERT_TRUE(killed) << "round " << round;
        ASSERT_EQ(ParseJobRecords(readFile(resultsPath())).size(), jobs.size())
            << "round " << round;
        // A killed write leaves at most its own temporary; the one before was removed by
        // this round's load, as it had been made stale.
        const std::vector<std::string> left = temporaries();
        ASSERT_LE(left.size(), 1u) << "round " << round;
        midWrite += static_cast<int>(left.size());
        for (const std::string& t : left)
            backdate(t);
    }
    EXPECT_GT(midWrite, 0) << "no kill landed within a write";
    LoadJobResults(resultsPath(), jobs);
    EXPECT_THAT(temporaries(), IsEmpty());
    EXPECT_EQ(LastResultOf("Job 0")->kind, Kind::Running);
}

// ---- Real runs through the tick ---------------------------------------------------------

class FollowedJobTest : public EngineFixture {
protected:
    std::string script(const std::string& name, const std::string& body) {
        return folder.writeScript(name, body);
    }
    void load(const std::string& text) {
        writeTaskFile(text);
        ASSERT_TRUE(LoadTaskFile());
    }
    // Waits until the window was told a result of that kind for the job.
    bool toldOf(const std::string& job, Kind kind) {
        return loop.runUntil([&] {
            for (const auto& [name, r] : window.results)
                if (name == job && r.kind == kind)
                    return true;
            return false;
        });
    }

    FakeClock clock{at(17, 0, 5)};
    PollWatch loop;
};

TEST_F(FollowedJobTest, ANonZeroExitIsRecordedAndToldAsABadResult) {
    load("[Backup]\nCommandLine=" + script("backup", "exit 23\n") +
         "\nWindowMode=1\nMonday=5:00 PM\nHasRunToday=False\n");
    TickProc(nullptr, 0, 0, 0);
    ASSERT_TRUE(toldOf("Backup", Kind::Exited));
    const JobResult& last = window.results.back().second;
    EXPECT_EQ(last.code, 23);
    EXPECT_EQ(last.started, at(17, 0, 5));
    EXPECT_TRUE(IsBadResult(last));
    EXPECT_EQ(window.results.front().second.kind, Kind::Running);
    // The command line reads it from the file without a display.
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunTaskCommand({"--status", folder.file("Ticklane.ini")}, out, err), 1);
    EXPECT_NE(out.str().find("Backup  ended with exit code 23 at 5:00 PM"), std::string::npos)
        << out.str();
}

TEST_F(FollowedJobTest, KeptOutputIsCutAtTheCapWithANote) {
    load("[Chatty]\nCommandLine=" +
         script("chatty", "echo start\nhead -c 5000000 /dev/zero | tr '\\0' y\n") +
         "\nKeepOutput=True\nMonday=5:00 PM\nHasRunToday=False\n"
         "[Quiet]\nCommandLine=" +
         script("quiet", "echo not kept\n") + "\nMonday=5:00 PM\nHasRunToday=False\n");
    TickProc(nullptr, 0, 0, 0);
    ASSERT_TRUE(toldOf("Chatty", Kind::Exited));
    ASSERT_TRUE(toldOf("Quiet", Kind::Exited));
    loop.runUntil([&] { return loop.watchCount() == 0; });
    const std::vector<std::string> files = OutputFilesOf("Chatty");
    ASSERT_EQ(files.size(), 1u);
    const std::string kept = readFile(files[0]);
    EXPECT_EQ(kept.size(), kKeptOutputBytes + std::string(kOutputCutNote).size());
    EXPECT_TRUE(kept.starts_with("start\nyyy"));
    EXPECT_TRUE(kept.ends_with("[Ticklane: output cut at 1 MB]\n"));
    EXPECT_THAT(OutputFilesOf("Quiet"), IsEmpty()) << "without the key the output is not kept";
}

TEST_F(FollowedJobTest, AJobDeletedWhileItRunsGetsNoRecordAtItsEnd) {
    const std::string gate = folder.file("gate");
    load("[Slow]\nCommandLine=" +
         script("slow", "while [ ! -e " + gate + " ]; do sleep 0.01; done\n") +
         "\nMonday=5:00 PM\nHasRunToday=False\n");
    ASSERT_TRUE(RunJobNow("Slow"));
    writeTaskFile("[Other]\nMonday=5:00 PM\nHasRunToday=False\n");
    ASSERT_TRUE(LoadTaskFileAsOnDisk());
    EXPECT_EQ(LastResultOf("Slow"), nullptr);
    folder.write("gate", "");
    loop.runUntil([] { return platform::FollowedProcessCount() == 0; });
    EXPECT_EQ(platform::FollowedProcessCount(), 0);
    EXPECT_EQ(LastResultOf("Slow"), nullptr);
}

// ---- The command line -------------------------------------------------------------------

TEST_F(JobResultsStoreTest, StatusListsEachJobsLastResultAndNextStart) {
    const std::string tasks = writeTaskFile("[Backup]\nMonday=5:00 PM\nHasRunToday=False\n"
                                            "[Fresh]\nMonday=6:00 PM\nHasRunToday=False\n"
                                            "[Old]\nTuesday=9:00 AM\nHasRunToday=True\n");
    LoadJobResults(resultsPath(), {"Backup", "Fresh", "Old"});
    RecordJobEnded("Backup", at(16, 0), at(16, 3), Kind::Exited, 0);
    RecordJobEnded("Old", at(9, 0, 0, 20), at(9, 1, 0, 20), Kind::Exited, 0);
    const std::string before = readFile(resultsPath());
    bool bad = true;
    EXPECT_THAT(ListJobStatus(tasks, at(16, 30), bad),
                ElementsAre("JOB     LAST RESULT                                NEXT START",
                            "Backup  ended OK at 4:03 PM (3 min)                today 5:00 PM",
                            "Fresh   -                                          today 6:00 PM",
                            "Old     ended OK at 9:01 AM (1 min) on 12/20/2026  tomorrow 9:00 AM"));
    EXPECT_FALSE(bad);
    EXPECT_EQ(readFile(resultsPath()), before) << "the status only reads";
}

TEST(StatusCommand, ExitCodesAndErrorsAsTheCheck) {
    TempDir folder;
    const std::string tasks =
        folder.write("Ticklane.ini", "[A]\nMonday=5:00 PM\nHasRunToday=False\n");
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunTaskCommand({"--status", tasks}, out, err), 0) << "no results yet";
    EXPECT_EQ(err.str(), "");
    folder.write("Ticklane.results",
                 FormatJobRecords({{"A",
                                    result(Kind::NotStarted, at(17, 0), {}, 0,
                                           "\x1b[2Jx: No such file or directory"),
                                    std::nullopt}}));
    out.str("");
    EXPECT_EQ(RunTaskCommand({"--status", tasks}, out, err), 1);
    EXPECT_NE(out.str().find("could not start: \\x1b[2Jx"), std::string::npos) << out.str();
    std::ostringstream missingErr;
    EXPECT_EQ(RunTaskCommand({"--status", folder.file("none.ini")}, out, missingErr), 1);
    EXPECT_NE(missingErr.str().find("no such task file"), std::string::npos);
    EXPECT_EQ(ParseCommandLine({"--status"}).form, CommandForm::Status);
    EXPECT_EQ(ParseCommandLine({"--status", "a", "b"}).form, CommandForm::Unknown);
}

} // namespace
