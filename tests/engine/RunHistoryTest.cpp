// SPDX-License-Identifier: MIT
#include "EngineFixture.h"

#include "engine/RunHistory.h"
#include "engine/TaskCheck.h"
#include "engine/TaskEdit.h"
#include "engine/modTime.h"
#include "tests/support/ForkedCheck.h"
#include "tests/support/PollWatch.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

using platform::DateTime;
using tickday::at;
using Kind = JobResult::Kind;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Builds a run as the store would hold it, started by its time. Tests change single fields
// afterwards for the other kinds.
HistoryRun run(std::string description, Kind kind, DateTime started, DateTime ended = {},
               int code = 0) {
    HistoryRun r;
    r.description = std::move(description);
    r.by = kByTime;
    // The due time is the start with its seconds cut off, so a start at 5:00:05 counts as 5
    // seconds late.
    r.due = DateTime{started.year, started.month, started.day, started.hour, started.minute, 0};
    r.result.kind = kind;
    r.result.started = started;
    r.result.ended = ended;
    r.result.code = code;
    // The count is what parts "running since" from "end not seen", as both have the kind Running.
    r.result.running = kind == Kind::Running ? 1 : 0;
    return r;
}

// What a run shows, in one line a test can compare: job, result words, by.
std::string shown(const HistoryRun& r) {
    return r.description + " | " + ResultWords(r.result) + " | " + RunByWords(r.by);
}

std::vector<std::string> shownAll(const std::vector<HistoryRun>& runs) {
    std::vector<std::string> out;
    for (const HistoryRun& r : runs)
        out.push_back(shown(r));
    return out;
}

// ---- The file's form --------------------------------------------------------------------

TEST(RunHistoryText, ReadsBackWhatItWroteOfEveryKindOfRun) {
    // Each run stands for one form of line: good and bad ends, a signal, a run still going and one
    // whose end was missed. The third name holds a tab, a backslash and a line break, which would
    // split its line if they were written as they are.
    std::vector<HistoryRun> runs{
        run("Backup", Kind::Exited, at(17, 0, 5), at(17, 3), 0),
        run("Backup", Kind::Exited, at(17, 10), at(17, 11), 23),
        run("Tab\tand\\line\nbreak", Kind::Signalled, at(1, 0), at(1, 2), 9),
        run("Mail", Kind::Running, at(18, 0)), run("Mail", Kind::Running, at(18, 5))};
    runs[3].result.running = 0; // its end was never seen
    // A failed start asked for by hand has no due time and carries a reason in place of an exit
    // code.
    HistoryRun failed = run("Rsync", Kind::NotStarted, at(19, 0));
    failed.by = kByRunNow;
    failed.due.reset();
    failed.result.reason = "/usr/bin/rsync: No such file or directory";
    runs.push_back(failed);
    runs[0].output = "/opt/ticklane/Ticklane.output/backup/2026-12-21_17-00-05_001.txt";
    runs[1].by = "retry"; // a later version's kind of start is kept as it stands

    const std::string text = FormatRunHistory(runs);
    EXPECT_TRUE(text.starts_with("# Ticklane history 1\n"));
    const std::vector<HistoryRun> back = ParseRunHistory(text);
    ASSERT_EQ(back.size(), runs.size());
    // Writing the runs read back must give the same bytes, which covers the fields that the shown
    // words leave out.
    EXPECT_EQ(FormatRunHistory(back), text);
    EXPECT_THAT(shownAll(back),
                ElementsAre("Backup | ended OK at 5:03 PM (2 min) | its time",
                            "Backup | ended with exit code 23 at 5:11 PM | a retry",
                            "Tab\tand\\line\nbreak | killed by signal 9 at 1:02 AM | its time",
                            "Mail | started at 6:00 PM, end not seen | its time",
                            "Mail | running since 6:05 PM | its time",
                            "Rsync | could not start: /usr/bin/rsync: No such file or directory | "
                            "Run now"));
    EXPECT_EQ(back[0].output, runs[0].output);
    // Due at 5:00:00 and started at 5:00:05.
    EXPECT_EQ(LatenessWords(back[0]), "5 s");
    // From 5:00:05 to 5:03:00 is 2 minutes 55 seconds, cut down to whole minutes.
    EXPECT_EQ(TookWords(back[0]), "2 min");
    // No due time means no lateness; the next check shows that a run without an end has no length
    // either.
    EXPECT_EQ(LatenessWords(back[5]), "-");
    EXPECT_EQ(TookWords(back[4]), "-");
}

struct DamagedLine {
    const char* name;
    // One line of a history file, without its line break.
    std::string line;
};
void PrintTo(const DamagedLine& row, std::ostream* out) {
    *out << row.name;
}

class RunHistoryDamage : public ::testing::TestWithParam<DamagedLine> {};

// A damaged line among whole ones is left out; the runs around it read.
TEST_P(RunHistoryDamage, IsLeftOutAndTheRestRead) {
    // A whole line has nine fields parted by tabs: kind, start, end, code, due time, what started
    // it, job, and two more that are empty here.
    const std::string good1 =
        "exited\t2026-12-21T17:00:05\t2026-12-21T17:03:00\t0\t2026-12-21T17:00:00\ttime\tA\t\t\n";
    const std::string good2 =
        "exited\t2026-12-22T17:00:05\t2026-12-22T17:03:00\t23\t2026-12-22T17:00:00\ttime\tB\t\t\n";
    // The damaged line stands between the two whole ones, so the test also shows that reading goes
    // on after it.
    const std::vector<HistoryRun> runs =
        ParseRunHistory("# Ticklane history 1\n" + good1 + GetParam().line + "\n" + good2);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].description, "A");
    EXPECT_EQ(runs[1].result.code, 23);
}

// Most rows keep the form of a whole line and break a single rule, such as month 13, a running run
// with an end or a code below zero. The row Binary gives its length because the text holds a NUL,
// at which a plain character pointer would end.
INSTANTIATE_TEST_SUITE_P(
    Lines, RunHistoryDamage,
    ::testing::Values(
        DamagedLine{"TooFewFields", "exited\t2026-12-21T17:00:05\t-\t0"},
        DamagedLine{"TooManyFields", "running\t2026-12-21T17:00:05\t-\t0\t-\ttime\tC\t\t\t\textra"},
        DamagedLine{"UnknownKind", "finished\t2026-12-21T17:00:05\t-\t0\t-\ttime\tC\t\t"},
        DamagedLine{"BadStart", "running\t2026-13-21T17:00:05\t-\t0\t-\ttime\tC\t\t"},
        DamagedLine{"EndedWithoutEnd", "exited\t2026-12-21T17:00:05\t-\t0\t-\ttime\tC\t\t"},
        DamagedLine{"RunningWithAnEnd",
                    "running\t2026-12-21T17:00:05\t2026-12-21T17:03:00\t0\t-\ttime\tC\t\t"},
        DamagedLine{"NegativeCode",
                    "exited\t2026-12-21T17:00:05\t2026-12-21T17:03:00\t-1\t-\ttime\tC\t\t"},
        DamagedLine{"BadDue", "running\t2026-12-21T17:00:05\t-\t0\tsoon\ttime\tC\t\t"},
        DamagedLine{"ByNotAWord", "running\t2026-12-21T17:00:05\t-\t0\t-\tBy Hand\tC\t\t"},
        DamagedLine{"NoDescription", "running\t2026-12-21T17:00:05\t-\t0\t-\ttime\t\t\t"},
        DamagedLine{"BadEscape", "running\t2026-12-21T17:00:05\t-\t0\t-\ttime\tC\\x\t\t"},
        DamagedLine{"Binary", std::string("running\t2026-12-21T17:00:05\0\x01\t-", 30)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunHistoryText, ATornLastLineIsLeftOut) {
    const std::string whole =
        "exited\t2026-12-21T17:00:05\t2026-12-21T17:03:00\t0\t2026-12-21T17:00:00\ttime\tA\t\t\n";
    // All nine fields are there; the missing line break alone marks the line as torn, since a cut
    // could also have shortened its last field.
    const std::string torn = "exited\t2026-12-22T17:00:05\t2026-12-22T17:03:00\t0\t-\ttime\tB\t\t";
    EXPECT_EQ(ParseRunHistory("# Ticklane history 1\n" + whole + torn).size(), 1u);
}

// ---- The setting ------------------------------------------------------------------------

struct RunsValue {
    const char* name;
    std::string value;
    // Empty when the text must be refused.
    std::optional<int> runs;
};
void PrintTo(const RunsValue& row, std::ostream* out) {
    *out << row.name;
}

class HistoryRunsValue : public ::testing::TestWithParam<RunsValue> {};

TEST_P(HistoryRunsValue, ReadsAWholeNumberUpToAThousand) {
    EXPECT_EQ(ReadHistoryRunsValue(GetParam().value), GetParam().runs);
}

// Both bounds, 0 and 1000, are allowed and 1001 is not. Blanks around the number are skipped, and
// a number too long for any integer type is refused instead of wrapping round.
INSTANTIATE_TEST_SUITE_P(Values, HistoryRunsValue,
                         ::testing::Values(RunsValue{"Default", "50", 50},
                                           RunsValue{"None", "0", 0},
                                           RunsValue{"Most", "1000", 1000},
                                           RunsValue{"Blanks", " 7\t", 7},
                                           RunsValue{"OverTheMost", "1001", std::nullopt},
                                           RunsValue{"Huge", "99999999999999999999", std::nullopt},
                                           RunsValue{"Negative", "-5", std::nullopt},
                                           RunsValue{"Word", "fifty", std::nullopt},
                                           RunsValue{"Empty", "", std::nullopt},
                                           RunsValue{"Fraction", "2.5", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

class RunHistoryStoreTest : public EngineFixture {
protected:
    std::string historyPath() const { return folder.file("Ticklane.history"); }
    std::vector<std::string> temporaries() const { return temporariesOf("Ticklane.history"); }
    // Records a run of the job that started at minute m past 5 PM and ended a minute later.
    void runOnce(const std::string& job, int minute, int code = 0) {
        // For minute 4 the run is due at 5:04:00, starts at 5:04:05 and ends at 5:05:00, so it
        // takes 55 seconds. The id ties the end to its start. The minute must stay below 59, as
        // the end uses the next one.
        const RunId id = RecordRunStarted(job, at(17, minute), at(17, minute, 5), kByTime, {});
        RecordRunEnded(id, at(17, minute + 1), Kind::Exited, code);
    }
};

TEST_F(RunHistoryStoreTest, TheSettingIsReadFromAppSettingsAndFallsBackToFifty) {
    EXPECT_EQ(CurrentAppSettings().historyRuns, 50) << "no settings file";
    writeSettings("[Application Settings]\nCreateLog=False\nFolderPath=\n");
    EXPECT_EQ(CurrentAppSettings().historyRuns, 50) << "no key";
    writeSettings("[Application Settings]\nHistoryRuns=lots\n");
    EXPECT_EQ(CurrentAppSettings().historyRuns, 50) << "a value that does not read";
    // The key is found in any letter case and with blanks round the equals sign.
    writeSettings("[Application Settings]\nhistoryruns = 7\n");
    EXPECT_EQ(CurrentAppSettings().historyRuns, 7);
}

TEST_F(RunHistoryStoreTest, EachJobKeepsItsLastRunsUpToTheCap) {
    LoadRunHistory(historyPath(), {"Backup", "Mail"}, 3);
    // The minute serves as the exit code too, so codes 4, 5 and 6 are the last three of the seven
    // runs.
    for (int minute = 0; minute < 7; ++minute)
        runOnce("Backup", minute, minute);
    runOnce("Mail", 30);
    EXPECT_THAT(shownAll(RunsOf("backup")),
                ElementsAre("Backup | ended with exit code 6 at 5:07 PM | its time",
                            "Backup | ended with exit code 5 at 5:06 PM | its time",
                            "Backup | ended with exit code 4 at 5:05 PM | its time"));
    // Three kept for Backup and one for Mail: the cap counts for each job by itself, not for the
    // whole file.
    EXPECT_EQ(RunsOf({}).size(), 4u) << "all jobs, newest first";
    EXPECT_EQ(RunsOf({}).front().description, "Mail");

    // The file holds what memory holds, and a smaller cap at the next load trims it.
    EXPECT_EQ(ReadRunHistoryFile(historyPath()).size(), 4u);
    const auto bytesAtThree = std::filesystem::file_size(historyPath());
    // Memory is emptied first, so what follows comes from the file.
    ClearRunHistory();
    LoadRunHistory(historyPath(), {"Backup", "Mail"}, 1);
    // One run for each of the two jobs, already in the file after the load and before any new run
    // is recorded.
    EXPECT_EQ(ReadRunHistoryFile(historyPath()).size(), 2u);
    EXPECT_LT(std::filesystem::file_size(historyPath()), bytesAtThree);
    // Thirty more runs of one job push out only that job's older ones, so the file stays at two.
    for (int minute = 10; minute < 40; ++minute)
        runOnce("Backup", minute);
    EXPECT_EQ(ReadRunHistoryFile(historyPath()).size(), 2u) << "bounded by the cap";
}

TEST_F(RunHistoryStoreTest, ACapOfNoneKeepsNothingAndMakesNoFile) {
    LoadRunHistory(historyPath(), {"Backup"}, 0);
    runOnce("Backup", 0);
    // A failed start goes through a call of its own, so the cap of none is tried there as well.
    RecordRunStartFailed("Backup", at(17, 5), at(17, 5), kByTime, "x: No such file");
    EXPECT_THAT(RunsOf("Backup"), IsEmpty());
    EXPECT_FALSE(std::filesystem::exists(historyPath()));
}

TEST_F(RunHistoryStoreTest, ARestartTellsARunWhoseEndWasNotSeen) {
    LoadRunHistory(historyPath(), {"Long"}, 50);
    RecordRunStarted("Long", at(17, 2), at(17, 2, 3), kByTime, {});
    EXPECT_EQ(ResultWords(RunsOf("Long")[0].result), "running since 5:02 PM");
    // Clearing memory without recording an end stands for the program stopping while the job runs.
    ClearRunHistory();
    LoadRunHistory(historyPath(), {"Long"}, 50);
    EXPECT_EQ(ResultWords(RunsOf("Long")[0].result), "started at 5:02 PM, end not seen");
    // Written so at the load: the command line says so too.
    EXPECT_EQ(ResultWords(ReadRunHistoryFile(historyPath())[0].result),
              "started at 5:02 PM, end not seen");
}

TEST_F(RunHistoryStoreTest, ARenamedJobKeepsItsRunsAndARunningOneEndsUnderTheNewName) {
    LoadRunHistory(historyPath(), {"Backup", "Old", "Gone"}, 50);
    runOnce("Backup", 0);
    // Its runs are still held under the name that Backup is about to take, so the rename has to
    // merge two lists.
    runOnce("Gone", 1); // a job deleted, whose runs the next load has not dropped yet
    const RunId running = RecordRunStarted("Backup", at(17, 10), at(17, 10), kByTime, {});
    RenameJobHistory("backup", "Gone");
    // The end is given by the id from before the rename, which must still find the run under its
    // new name.
    RecordRunEnded(running, at(17, 12), Kind::Exited, 23);
    EXPECT_THAT(shownAll(RunsOf("Gone")),
                ElementsAre("Gone | ended with exit code 23 at 5:12 PM | its time",
                            "Gone | ended OK at 5:01 PM (55 s) | its time"));
    EXPECT_THAT(RunsOf("Backup"), IsEmpty());
    // In letter case alone, and written at once.
    RenameJobHistory("Gone", "GONE");
    ClearRunHistory();
    // Loaded anew from the file, which shows that the rename was written there and not just kept
    // in memory.
    LoadRunHistory(historyPath(), {"GONE"}, 50);
    ASSERT_EQ(RunsOf("GONE").size(), 2u);
    EXPECT_EQ(RunsOf("gone")[0].description, "GONE");
}

TEST_F(RunHistoryStoreTest, TheEditorsRenameCarriesTheRunsAndADeletedJobLosesThemAtTheLoad) {
    writeTaskFile("[Backup]\nMonday=5:00 PM\nHasRunToday=False\n"
                  "[Mail]\nMonday=6:00 PM\nHasRunToday=False\n");
    ASSERT_TRUE(LoadTaskFile());
    EXPECT_EQ(RunHistoryFile(), historyPath());
    runOnce("Backup", 0);
    runOnce("Mail", 1);
    // What the editor's save does: the file's rename, the history's, then the load.
    RenameJob(*gTaskFile, gTaskFile->Item("Backup"), "Nightly backup",
              {{"Monday", "5:00 PM"}, {"HasRunToday", "False"}});
    // This must come before the load: a load drops the runs of jobs that the task file does not
    // name, and Backup is no longer in it.
    RenameJobHistory("Backup", "Nightly backup");
    ASSERT_TRUE(LoadTaskFile());
    EXPECT_EQ(RunsOf("Nightly backup").size(), 1u);
    DeleteJob(*gTaskFile, "Mail");
    // The load, not the delete, is what drops Mail's run, from memory and from the file alike.
    ASSERT_TRUE(LoadTaskFile());
    EXPECT_THAT(RunsOf("Mail"), IsEmpty());
    EXPECT_THAT(shownAll(ReadRunHistoryFile(historyPath())),
                ElementsAre("Nightly backup | ended OK at 5:01 PM (55 s) | its time"));
}

TEST_F(RunHistoryStoreTest, ADamagedFileLoadsAsFarAsItReadsAndIsWrittenWholeAgain) {
    // One whole line, one of stray bytes and one cut off in the middle of a word, as a broken
    // write might leave them.
    folder.write("Ticklane.history",
                 "# Ticklane history 1\n"
                 "exited\t2026-12-21T17:00:05\t2026-12-21T17:01:00\t0\t2026-12-21T17:00:00\ttime"
                 "\tBackup\t\t\n"
                 "\x01\x02garbage\n"
                 "exited\t2026-12-22T17:00:05\t2026-12-22T17:01:00\t23\t2026-12-22T17:00:00\ttim");
    LoadRunHistory(historyPath(), {"Backup"}, 50);
    ASSERT_EQ(RunsOf("Backup").size(), 1u);
    // The first run recorded after the load writes the file again from the runs in memory.
    runOnce("Backup", 30);
    EXPECT_EQ(ParseRunHistory(readFile(historyPath())).size(), 2u);
    // The file has to equal the text made from its own runs, so not a byte of the stray line or
    // the cut one can remain.
    EXPECT_EQ(readFile(historyPath()), FormatRunHistory(ReadRunHistoryFile(historyPath())))
        << "nothing of the damage is left";
}

// A kill at any moment of the history's writes leaves the file as it was before the write
// or as it is after it, whole: exactly the text of the runs recorded so far, or of one
// fewer step.
TEST_F(RunHistoryStoreTest, AKillDuringAWriteLeavesTheFileWholeOrOld) {
    // Two hundred jobs make each write longer, which gives a kill more room to land inside one.
    std::vector<std::string> jobs;
    for (int i = 0; i < 200; ++i)
        jobs.push_back("Job " + std::to_string(i));
    constexpr int kCap = 5;
    // The child's steps alternate a start and an end of "Job 7"; every job has one run.
    std::vector<HistoryRun> base;
    for (const std::string& job : jobs)
        base.push_back(run(job, Kind::Exited, at(16, 0), at(16, 1)));
    // The file's text with these runs of "Job 7" besides the one run of every job.
    const auto textWith = [&](const std::vector<HistoryRun>& job7) {
        // File order: by folded description, each job's runs oldest first.
        std::vector<HistoryRun> all;
        // The given runs take the place of the base run of "Job 7"; the other jobs keep their one
        // run.
        for (const HistoryRun& r : base) {
            if (r.description == "Job 7")
                all.insert(all.end(), job7.begin(), job7.end());
            else
                all.push_back(r);
        }
        // The sort must be stable, as the runs of one job compare equal and have to stay oldest
        // first. Names are compared as text, so "Job 10" comes before "Job 7".
        std::stable_sort(all.begin(), all.end(), [](const HistoryRun& a, const HistoryRun& b) {
            return platform::foldedAscii(a.description) < platform::foldedAscii(b.description);
        });
        return FormatRunHistory(all);
    };
    // An even step starts a run and the odd step after it ends that run, so id is shared by
    // reference between calls. Step 0 starts at 5:00 PM and step 1 ends it at 6:01 PM with code 1.
    // The loop that predicts the texts has to use the same times and codes.
    const auto recordStep = [](int n, RunId& id) {
        if (n % 2 == 0)
            id = RecordRunStarted("Job 7", at(17, 0), at(17, n % 60), kByTime, {});
        else
            RecordRunEnded(id, at(18, n % 60), Kind::Exited, n % 100);
    };
    // Every text the file may hold, by its hash: the child makes far fewer steps than these
    // in the longest wait below.
    constexpr int kSteps = 20000;
    // Maps a text's hash to the first step that gives it, as emplace keeps the earlier entry. The
    // texts come round every 300 steps, because minutes repeat after 60 and codes after 100, so a
    // step found here is the lowest that fits.
    std::unordered_map<std::size_t, int> stepOfText;
    {
        // Replays the steps on a plain list: entry n is the text after n steps, and entry 0 is the
        // file before any step.
        std::vector<HistoryRun> job7{base[7]};
        for (int n = 0; n <= kSteps; ++n) {
            if (n > 0) {
                const int step = n - 1;
                if (step % 2 == 0) {
                    job7.push_back(run("Job 7", Kind::Running, at(17, step % 60)));
                    // The helper derives the due time from the start, but the child records each
                    // start as due at 5:00 PM.
                    job7.back().due = at(17, 0);
                    // As in the store, the oldest run goes when a start would make a sixth.
                    if (job7.size() > kCap)
                        job7.erase(job7.begin());
                } else {
                    HistoryRun& last = job7.back();
                    last.result.kind = Kind::Exited;
                    last.result.ended = at(18, step % 60);
                    last.result.code = step % 100;
                    last.result.running = 0;
                }
            }
            stepOfText.emplace(std::hash<std::string>{}(textWith(job7)), n);
        }
    }
    // A fixed seed gives the same delays on each run of the test; where a kill lands still depends
    // on the machine.
    std::mt19937 random(20261221);
    // Microseconds, so a kill comes up to 20 ms after the wait begins.
    std::uniform_int_distribution<int> delay(0, 20000);
    int midWrite = 0;
    int lastSteps = 0;
    for (int round = 0; round < 120; ++round) {
        // Each round starts from the text of step 0, so the steps found are counted from this
        // round's start.
        folder.write("Ticklane.history", textWith({base[7]}));
        const bool killed = KilledWhileWorking([&] { LoadRunHistory(historyPath(), jobs, kCap); },
                                               [&] {
                                                   RunId id = 0;
                                                   // The loop has no end of its own; the kill is what
                                                   // stops it.
                                                   for (int n = 0;; ++n)
                                                       recordStep(n, id);
                                               },
                                               std::chrono::microseconds(delay(random)));
        ASSERT_TRUE(killed) << "round " << round;
        // Whole: exactly the text after some number of steps.
        const auto found = stepOfText.find(std::hash<std::string>{}(readFile(historyPath())));
        // -1 stands for a text that no number of steps gives, which means a torn or mixed file.
        const int steps = found == stepOfText.end() ? -1 : found->second;
        ASSERT_GE(steps, 0) << "round " << round << ": the file is not any whole text";
        lastSteps = std::max(lastSteps, steps);
        const std::vector<std::string> left = temporaries();
        ASSERT_LE(left.size(), 1u) << "round " << round;
        // A temporary file left behind shows that the kill came between its creation and the end
        // of that write.
        midWrite += static_cast<int>(left.size());
        // The leftover is made old so that a later load clears it away; otherwise leftovers would
        // add up and break the limit of one in a later round.
        for (const std::string& t : left)
            backdate(t);
    }
    // Without these two checks the test could pass although each kill came before the first write
    // or between two writes.
    EXPECT_GT(midWrite, 0) << "no kill landed within a write";
    EXPECT_GT(lastSteps, 0) << "no kill landed after a write";
    LoadRunHistory(historyPath(), jobs, kCap);
    EXPECT_THAT(temporaries(), IsEmpty());
}

// ---- Runs through the tick --------------------------------------------------------------

class HistoryTickTest : public TickFixture {};

TEST_F(HistoryTickTest, EachStartIsKeptWithItsDueTimeAndWhatStartedIt) {
    // The launcher refuses this program, so Rsync gets a failed start without a real process.
    launcher.failing = {"/missing/rsync"};
    load("[Backup]\nCommandLine=/bin/true\nMonday=5:00 PM\nHasRunToday=False\n"
         "[Late]\nCommandLine=/bin/true\nMonday=4:50 PM\nCatchUp=0:30\nHasRunToday=False\n"
         "[Rsync]\nCommandLine=/missing/rsync\nMonday=5:00 PM\nHasRunToday=False\n");
    tickAt(at(17, 0, 20));
    // The second run of Backup, so the newest first order puts it at index 0 and the tick's own
    // start at 1.
    ASSERT_TRUE(RunJobNow("Backup"));
    const std::vector<HistoryRun> backup = RunsOf("Backup");
    ASSERT_EQ(backup.size(), 2u);
    EXPECT_EQ(backup[1].by, kByTime);
    EXPECT_EQ(backup[1].due, at(17, 0));
    EXPECT_EQ(backup[1].result.started, at(17, 0, 20));
    EXPECT_EQ(LatenessWords(backup[1]), "20 s");
    EXPECT_EQ(RunByWords(backup[0].by), "Run now");
    // A Run now has no due time, hence no lateness.
    EXPECT_EQ(backup[0].due, std::nullopt);
    const std::vector<HistoryRun> late = RunsOf("Late");
    ASSERT_EQ(late.size(), 1u) << "the missed 4:50 PM, made up at the first tick";
    EXPECT_EQ(RunByWords(late[0].by), "catch-up");
    EXPECT_EQ(late[0].due, at(16, 50));
    // 4:50:00 to 5:00:20 is 10 minutes 20 seconds, cut to full minutes and within the CatchUp of
    // half an hour.
    EXPECT_EQ(LatenessWords(late[0]), "10 min");
    const std::vector<HistoryRun> rsync = RunsOf("Rsync");
    ASSERT_EQ(rsync.size(), 1u);
    EXPECT_EQ(rsync[0].result.kind, Kind::NotStarted);
    EXPECT_TRUE(IsBadResult(rsync[0].result));
    // Ticks that start nothing write nothing.
    const auto written = std::filesystem::last_write_time(folder.file("Ticklane.history"));
    // The bytes are compared as well as the time, since either alone could miss a rewrite.
    const std::string bytes = readFile(folder.file("Ticklane.history"));
    // Real time has to pass, or a rewrite could get the same file time and go unnoticed.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Ticks at seconds 30 and 55 of the same minute; the one after the loop falls in the next
    // minute, when no job is due.
    for (int second = 30; second < 60; second += 25)
        tickAt(at(17, 0, second));
    tickAt(at(17, 1, 10));
    EXPECT_EQ(std::filesystem::last_write_time(folder.file("Ticklane.history")), written);
    EXPECT_EQ(readFile(folder.file("Ticklane.history")), bytes);
}

class HistoryRunEndTest : public EngineFixture {
protected:
    // The day's log carries the date as day, month and year, for the day the fake clock stands on.
    std::string logFile() const { return folder.file("logs/log-21-12-2026.txt"); }
    FakeClock clock{at(17, 0, 5)};
    PollWatch loop;
};

// A bad end is entered in the day's log in the start entry's form, and the start entry
// stays; a good end adds nothing.
TEST_F(HistoryRunEndTest, ABadEndIsLoggedBesideItsStartAndKeptInTheHistory) {
    // The folder is made before the settings name it and before any start is logged.
    std::filesystem::create_directory(folder.file("logs"));
    writeSettings("[Application Settings]\nCreateLog=True\nFolderPath=" + folder.file("logs") +
                  "\n");
    writeTaskFile("[Backup]\nCommandLine=" + folder.writeScript("backup", "exit 23\n") +
                  "\nMonday=5:00 PM\nHasRunToday=False\n"
                  "[Fine]\nCommandLine=" +
                  folder.writeScript("fine", "exit 0\n") + "\nMonday=5:00 PM\nHasRunToday=False\n");
    ASSERT_TRUE(LoadTaskFile());
    TickProc(nullptr, 0, 0, 0);
    // The two children may end in either order, so the wait is for both to have ended before any
    // words are compared.
    ASSERT_TRUE(loop.runUntil([] {
        const auto all = RunsOf({});
        return all.size() == 2 && HasEnded(all[0]) && HasEnded(all[1]);
    }));
    EXPECT_EQ(ResultWords(RunsOf("Backup")[0].result), "ended with exit code 23 at 5:00 PM");
    EXPECT_EQ(ResultWords(RunsOf("Fine")[0].result), "ended OK at 5:00 PM (0 s)");
    // The fake clock stands still: the end, in the start's second, is logged a second later.
    EXPECT_EQ(readFile(logFile()), "[12/21/26 5:00:05 PM]\n"
                                   "Backup=\"Backup\" was executed successfully.\n"
                                   "Fine=\"Fine\" was executed successfully.\n"
                                   "[12/21/26 5:00:06 PM]\n"
                                   "Backup=\"Backup\" ended with exit code 23.\n");
}

// ---- The command line -------------------------------------------------------------------

TEST_F(RunHistoryStoreTest, TheCommandLineListsRunsNewestFirstAndFailsOnABadNewestRun) {
    // The task file names two jobs, while the history loaded below also holds Gone.
    const std::string tasks = writeTaskFile("[Backup]\nMonday=5:00 PM\nHasRunToday=False\n"
                                            "[Mail]\nMonday=6:00 PM\nHasRunToday=False\n");
    LoadRunHistory(historyPath(), {"Backup", "Mail", "Gone"}, 50);
    runOnce("Backup", 0);
    runOnce("Mail", 2, 23);
    runOnce("Backup", 4);
    runOnce("Gone", 6, 1); // deleted from the task file: not listed
    // Joins normal output and errors into one text and hands the exit code back through rc, so
    // each call below can check both.
    const auto lines = [&](const std::vector<std::string>& arguments, int& rc) {
        std::ostringstream out;
        std::ostringstream err;
        rc = RunTaskCommand(arguments, out, err);
        return out.str() + err.str();
    };
    int rc = -1;
    // An empty job name asks for all jobs. Their runs are mixed into one list by time, so Backup
    // appears on both sides of Mail.
    EXPECT_EQ(lines({"--history", "", tasks}, rc),
              "JOB     DUE                  STARTED              ENDED                RESULT"
              "                              BY\n"
              "Backup  12/21/26 5:04:00 PM  12/21/26 5:04:05 PM  12/21/26 5:05:00 PM  ended OK at "
              "5:05 PM (55 s)          its time\n"
              "Mail    12/21/26 5:02:00 PM  12/21/26 5:02:05 PM  12/21/26 5:03:00 PM  ended with "
              "exit code 23 at 5:03 PM  its time\n"
              "Backup  12/21/26 5:00:00 PM  12/21/26 5:00:05 PM  12/21/26 5:01:00 PM  ended OK at "
              "5:01 PM (55 s)          its time\n");
    EXPECT_EQ(rc, 1) << "Mail's newest run failed";
    // The job is found in any letter case, and the exit code is 0 because Mail's failure does not
    // count when Backup alone is asked for.
    const std::string backup = lines({"--history", "BACKUP", tasks}, rc);
    EXPECT_EQ(rc, 0);
    // The heading and Backup's two runs.
    EXPECT_EQ(std::count(backup.begin(), backup.end(), '\n'), 3);
    EXPECT_EQ(lines({"--history", "Nope", tasks}, rc),
              "ticklane: " + tasks + ": no job \"Nope\"\n");
    EXPECT_EQ(rc, 1);
    lines({"--history", "Mail", tasks, "more"}, rc);
    // An argument too many gives 2, apart from the 1 used for a bad run or an unknown job.
    EXPECT_EQ(rc, 2);
}

TEST(HistoryCommandLine, NamesAJobThenATaskFile) {
    // Puts the form and the three texts side by side, so a row also shows which of them stay
    // empty.
    const auto parsed = [](const std::vector<std::string>& arguments) {
        const CommandLine command = ParseCommandLine(arguments);
        return std::vector<std::string>{command.form == CommandForm::History ? "history" : "other",
                                        command.job, command.file, command.argument};
    };
    EXPECT_THAT(parsed({"--history"}), ElementsAre("history", "", "", ""));
    EXPECT_THAT(parsed({"--history", "Backup"}), ElementsAre("history", "Backup", "", ""));
    EXPECT_THAT(parsed({"--history", "", "/tmp/t.ini"}),
                ElementsAre("history", "", "/tmp/t.ini", ""));
    // With one argument too many the form is not History, job and file stay empty, and the
    // argument that did not fit is handed back.
    EXPECT_THAT(parsed({"--history", "Backup", "t.ini", "x"}), ElementsAre("other", "", "", "x"));
    // A word that starts like an option is not taken as a job's name.
    EXPECT_THAT(parsed({"--history", "--check"}), ElementsAre("other", "", "", "--check"));
}

} // namespace
