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
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <sys/stat.h>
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
    // The day defaults to the Monday, so a test names a day just where it needs another one.
    return {2026, 12, day, hour, minute, second};
}

// Fills in the fields that most rows need. Attempt, retries, retryAt and limitMinutes keep their
// defaults, and a test about run control sets them on the returned value.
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

// Retries, attempt, retryAt and limitMinutes are not compared here. Tests that depend on them
// check the words or the file's text instead, and a field added to JobResult has to be added here
// before these tests notice it.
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
// GoogleTest would otherwise print the struct's bytes when a row fails.
void PrintTo(const WordsCase& row, std::ostream* out) {
    *out << row.name;
}

class ResultWordsTest : public ::testing::TestWithParam<WordsCase> {};

// Words and badness are checked on the same row, so a new kind of result cannot get its sentence
// without a decision on whether it counts as bad.
TEST_P(ResultWordsTest, SaysTheResultPlainlyAndTellsTheBadOnes) {
    EXPECT_EQ(ResultWords(GetParam().result), GetParam().words);
    EXPECT_EQ(IsBadResult(GetParam().result), GetParam().bad);
}

// Running with a count of 0 means that nobody watches the run any more, so its end is told as not
// seen. Durations drop the smaller unit: 17:00:00 to 17:03:20 is 200 seconds and reads "3 min",
// while 42 seconds stay seconds. From 23:00 to 1:05 on the next day is 125 minutes, "2 h 5 min",
// so the date has to take part in the subtraction.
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

// The row's brief form and the tip's full one of what run control leaves.
TEST(ResultWordsUnderControl, BriefForTheRowFullForTheTip) {
    // For a stopped run the code holds the seconds it ran, not an exit code: 3600 is told as
    // "1:00". The reason supplies the words in brackets.
    JobResult stopped = result(Kind::Stopped, at(17, 0), at(18, 0), 3600, kStoppedByLimit);
    // The attempt stays at its default, which the full form tells as retry 1 of 3. A set retryAt
    // is what makes the words speak of a coming retry.
    JobResult retry = result(Kind::Exited, at(17, 0), at(17, 5), 23);
    retry.retries = 3;
    retry.retryAt = at(17, 6);
    // The same failure on its third attempt with no retry time left. Taking retryAt away turns
    // "retry at" into "failed 3 times"; the number told is the attempt, not the retries allowed.
    JobResult spent = retry;
    spent.attempt = 3;
    spent.retryAt.reset();
    // Attempt 2 with one retry allowed: the first try and its single retry both failed, so the
    // count told is 2 although retries is 1.
    JobResult unstarted = result(Kind::NotStarted, at(17, 0), {}, 0, "/x: No such file");
    unstarted.attempt = 2;
    unstarted.retries = 1;
    // A skipped run carries its whole sentence in the reason, and both forms pass it on unchanged.
    const JobResult skipped =
        result(Kind::Skipped, at(17, 0), {}, 0, "skipped: the run of 4:00 PM still runs");
    // The rows refer to the results above instead of copying them, so those locals must outlive
    // the loop and must not be changed before it has run.
    const struct {
        const JobResult& result;
        std::string brief;
        std::string full;
    } rows[] = {
        {stopped, "stopped after 1:00 (time limit)", "stopped after 1:00 (time limit)"},
        {retry, "exit code 23, retry at 5:06 PM",
         "ended with exit code 23 at 5:05 PM, retry 1 of 3 at 5:06 PM"},
        {spent, "failed 3 times", "failed 3 times, last: exit code 23 at 5:05 PM"},
        {unstarted, "failed 2 times", "failed 2 times, last: could not start: /x: No such file"},
        {skipped, skipped.reason, skipped.reason},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ResultWords(row.result, ResultForm::Brief), row.brief);
        EXPECT_EQ(ResultWords(row.result, ResultForm::Full), row.full);
    }
    // Started at 17:00:00 and asked at 17:42:30, the run has lasted 42 minutes and 30 seconds; the
    // seconds are dropped and the limit of 60 minutes is written as 1:00.
    JobResult limited = result(Kind::Running, at(17, 0), {}, 0, {}, 1);
    limited.limitMinutes = 60;
    EXPECT_EQ(ResultWordsAt(limited, at(17, 42, 30)), "running 0:42 of 1:00");
    // With two runs alive the overlap is told in place of the elapsed time, even though the limit
    // is still set.
    limited.running = 2;
    EXPECT_EQ(ResultWordsAt(limited, at(17, 42, 30)), "2 runs overlap");
    // A result that is not running reads the same here as in the brief form; the moment asked, 30
    // seconds before the retry, does not enter the words.
    EXPECT_EQ(ResultWordsAt(retry, at(17, 5, 30)), "exit code 23, retry at 5:06 PM");
}

// The words go by calendar day, not by hours passed: 23:59:59 on the 27th is "yesterday" at nine
// the next morning. Five days back still gets a weekday name, but seven days back would be Monday
// again, the same name as today, so the date is written. The last row checks that "yesterday"
// works across the turn of the year.
TEST(RunStartWords, SaysTheDayFromNow) {
    const DateTime now = at(9, 0, 0, 28); // Monday 28 December
    EXPECT_EQ(RunStartWords(at(17, 0, 0, 28), now), "5:00 PM today");
    EXPECT_EQ(RunStartWords(at(23, 59, 59, 27), now), "11:59 PM yesterday");
    EXPECT_EQ(RunStartWords(at(8, 30, 0, 23), now), "8:30 AM Wednesday");
    EXPECT_EQ(RunStartWords(at(8, 30, 0, 21), now), "8:30 AM on 12/21/2026");
    EXPECT_EQ(RunStartWords(at(17, 0, 0, 31), DateTime{2027, 1, 1, 0, 5, 0}), "5:00 PM yesterday");
    EXPECT_EQ(EndInBrief(Kind::Exited, 0), "ended OK");
    EXPECT_EQ(EndInBrief(Kind::Exited, 23), "exit code 23");
    EXPECT_EQ(EndInBrief(Kind::Signalled, 9), "killed by signal 9");
}

// ---- The file's form --------------------------------------------------------------------

TEST(JobRecords, ReadBackAsWritten) {
    // The second record puts a tab, a backslash and a line break in the description and a tab in
    // the reason, the characters that the line format itself uses. It has no last start, because a
    // run that could not start leaves none.
    std::vector<JobRecord> records{
        {"Backup", result(Kind::Exited, at(17, 0), at(17, 5), 23), at(17, 0)},
        {"Odd\tname\\with\nbreaks", result(Kind::NotStarted, at(9, 30), {}, 0, "x: tab\there"),
         std::nullopt},
        {"Long one", result(Kind::Running, at(8, 0), {}, 0, {}, 2), at(8, 0)},
        {"Killed", result(Kind::Signalled, at(6, 0), at(6, 1), 15), at(6, 0)}};
    // Four records and the heading give five line ends. A break left raw in the second job's name
    // would give a sixth and split its record in two.
    const std::string text = FormatJobRecords(records);
    // One line a job under the heading, whatever its description holds.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
    // The count is asserted before the loop, which indexes the parsed list by the positions of the
    // written one.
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

// Puts the damaged line between two good records. Finding both names proves that the reader drops
// the bad line and goes on, instead of stopping there or losing its place.
TEST_P(DamagedRecordsTest, ReadAsFarAsTheyGo) {
    const std::string good =
        FormatJobRecords({{"Good", result(Kind::Exited, at(17, 0), at(17, 1), 0), at(17, 0)}});
    const std::string tail =
        FormatJobRecords({{"After", result(Kind::Exited, at(18, 0), at(18, 1), 1), at(18, 0)}});
    // Everything up to the tail's first line end is its heading. Cutting that off leaves a file
    // with a single heading, as a real one has, so the damaged line is the one thing wrong in it.
    const std::vector<JobRecord> back =
        ParseJobRecords(good + GetParam().damaged + tail.substr(tail.find('\n') + 1));
    std::vector<std::string> names;
    for (const JobRecord& r : back)
        names.push_back(r.description);
    EXPECT_THAT(names, ElementsAre("Good", "After"));
}

// Apart from the short and the blank line, the rows have the usual number of tabs, so it is the
// content of a field that gets them refused: month 13, an exited run with "-" for its end, a code
// of -1, an escape that does not exist, an empty description. BinaryNoise passes its length of 10,
// because a string built from the literal alone would end at the leading zero byte and hold
// nothing.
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

// Cutting one character removes just the last line end. The second record still has its fields in
// full, yet it is left out: without the line end a reader cannot tell a complete value from one
// cut short.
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
    // The store is told this path by each test's LoadJobResults call, and the kept output lies in
    // Ticklane.output beside it.
    std::string resultsPath() const { return folder.file("Ticklane.results"); }
    std::vector<std::string> temporaries() const { return temporariesOf("Ticklane.results"); }
};

// ClearJobResults empties the memory and leaves the file, so clearing and loading again stands for
// a restart. "Long" has no recorded end: its record comes back with a running count of 0, which is
// what changes its words to "end not seen".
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
    // The last start is kept apart from the last result. It is what tells a catch-up whether a job
    // ran, so a start that failed must not set it, as Mail shows below.
    EXPECT_EQ(LastStartOf("Backup"), at(17, 0));
    EXPECT_TRUE(sameResult(*LastResultOf("Mail"), result(Kind::NotStarted, at(17, 1), {}, 0,
                                                         "mail: No such file or directory")));
    EXPECT_EQ(LastStartOf("Mail"), std::nullopt) << "a failed start is no start";
    EXPECT_EQ(ResultWords(*LastResultOf("Long")), "started at 5:02 PM, end not seen");
}

// Checks the file twice, while the planning instance still lives and after a restart. In between,
// the retry time must go, since the instance that would have carried it out is gone.
TEST_F(JobResultsStoreTest, AStopAndASeriesOfRetriesAreKeptAndAPendingRetryDiesWithItsTicklane) {
    LoadJobResults(resultsPath(), {"Backup", "Mail", "Plain"});
    RecordJobEnded("Backup", at(17, 0), at(18, 0), Kind::Stopped, 3600, kStoppedByLimit);
    // After the empty reason come the attempt, the retries allowed and the time of the next try,
    // written to the file as "2/3@" and that time.
    RecordJobEnded("Mail", at(17, 0), at(17, 5), Kind::Exited, 1, {}, 2, 3, at(17, 6));
    RecordJobEnded("Plain", at(17, 0), at(17, 5), Kind::Exited, 1);
    // The text is taken before the clear and the reload, because loading rewrites the file without
    // the pending retry.
    const std::string text = readFile(resultsPath());
    EXPECT_THAT(text, ::testing::HasSubstr("\ttime limit\n"));
    EXPECT_THAT(text, ::testing::HasSubstr("\t2/3@2026-12-21T17:06:00\n"));
    EXPECT_THAT(text, ::testing::HasSubstr("Plain\t\n")) << "no retries: the record keeps its form";
    // Parsing the file directly shows what --status would tell while the retry is still to come.
    EXPECT_EQ(ResultWords(ParseJobRecords(text)[1].result),
              "ended with exit code 1 at 5:05 PM, retry 2 of 3 at 5:06 PM");
    // After this load Mail reads "failed 2 times" from its attempt; the 3 allowed no longer
    // matters, because no further try will be made.
    ClearJobResults();
    LoadJobResults(resultsPath(), {"Backup", "Mail", "Plain"});
    EXPECT_EQ(ResultWords(*LastResultOf("Backup")), "stopped after 1:00 (time limit)");
    EXPECT_EQ(ResultWords(*LastResultOf("Mail")), "failed 2 times, last: exit code 1 at 5:05 PM");
    EXPECT_THAT(readFile(resultsPath()), ::testing::Not(::testing::HasSubstr("@2026-12-21T17:06")))
        << "the file no longer tells --status of the retry";
}

// Follows two overlapping runs of one job through both ends. A start or an end changes the one
// record and its running count, and letter case does not make a second record.
TEST_F(JobResultsStoreTest, OneRecordAJobHoldingItsLatestRun) {
    LoadJobResults(resultsPath(), {"Backup"});
    RecordJobStarted("Backup", at(17, 0));
    RecordJobStarted("BACKUP", at(17, 10)); // the first is still running
    EXPECT_EQ(LastResultOf("Backup")->running, 2);
    // The start time passed with the end says which run is over. The 17:00 run ends while the
    // 17:10 one goes on, so the record takes the signal as its result and the count falls from 2
    // to 1.
    RecordJobEnded("Backup", at(17, 0), at(17, 12), Kind::Signalled, 9);
    EXPECT_TRUE(sameResult(*LastResultOf("Backup"),
                           result(Kind::Signalled, at(17, 0), at(17, 12), 9, {}, 1)));
    // The end of the older run must not move the last start back to 17:00.
    EXPECT_EQ(LastStartOf("Backup"), at(17, 10));
    RecordJobEnded("Backup", at(17, 10), at(17, 15), Kind::Exited, 0);
    EXPECT_EQ(LastResultOf("Backup")->running, 0);
    EXPECT_EQ(ParseJobRecords(readFile(resultsPath())).size(), 1u);
    // The window heard of each change, with the record as it then stood.
    ASSERT_EQ(observer.results.size(), 4u);
    // The changes arrive in the order of the calls: start, second start, signalled end, normal
    // end. Index 1 therefore holds the moment at which both runs were alive.
    EXPECT_EQ(observer.results[1].second.running, 2);
    EXPECT_EQ(observer.results[2].second.kind, Kind::Signalled);
}

// Pruning knows just the names it is given and cannot tell a rename from a deletion, so both lose
// what they had. A rename that should keep its history goes through CarryJobResults first.
TEST_F(JobResultsStoreTest, RenamedAndDeletedJobsLoseTheirRecordAndOutput) {
    LoadJobResults(resultsPath(), {"Keep", "Rename", "Delete"});
    for (const char* job : {"Keep", "Rename", "Delete"}) {
        RecordJobStarted(job, at(17, 0));
        // An empty path would make the stream below fail without a sound, and the later checks for
        // missing output would then pass for the wrong reason.
        const std::string output = NewOutputFileFor(job, at(17, 0)).path;
        ASSERT_FALSE(output.empty());

        std::ofstream(output) << job;
    }
    // "keep" in another letter case still protects Keep, while "Renamed" does not protect
    // "Rename": names match whole, not by their start.
    PruneJobResults({"keep", "Renamed"});
    EXPECT_NE(LastResultOf("Keep"), nullptr);
    EXPECT_EQ(LastResultOf("Rename"), nullptr);
    EXPECT_EQ(LastResultOf("Delete"), nullptr);
    EXPECT_EQ(OutputFilesOf("Keep").size(), 1u);
    EXPECT_THAT(OutputFilesOf("Rename"), IsEmpty());
    EXPECT_THAT(OutputFilesOf("Delete"), IsEmpty());
    // So is the file; a later load prunes too.
    ClearJobResults();
    // Loading with a list that lacks Keep prunes it from the file as well as from memory, so a
    // stale record does not wait on disk for a job of the same name.
    LoadJobResults(resultsPath(), {"Other"});
    EXPECT_EQ(LastResultOf("Keep"), nullptr);
    EXPECT_THAT(ParseJobRecords(readFile(resultsPath())), IsEmpty());
}

// The editor's rename: the record and the kept output go to the new name, so the load that
// follows (which prunes what has no job) keeps them, and a catch-up sees the job ran.
TEST_F(JobResultsStoreTest, ARenameCarriesTheRecordAndKeptOutput) {
    // Record and output are both made under the old name first, so that each can be followed to
    // the new one.
    LoadJobResults(resultsPath(), {"Backup", "Mail"});
    RecordJobStarted("Backup", at(8, 30));
    RecordJobEnded("Backup", at(8, 30), at(8, 31), Kind::Exited, 0);
    const std::string output = NewOutputFileFor("Backup", at(8, 30)).path;
    ASSERT_FALSE(output.empty());
    std::ofstream(output) << "12 lines";

    // The carry has to come before the prune. The other way round, "Backup" would have no job any
    // more, and its record and output would be removed before they could move.
    CarryJobResults("Backup", "Nightly");
    PruneJobResults({"Nightly", "Mail"});
    EXPECT_EQ(LastResultOf("Backup"), nullptr);
    EXPECT_EQ(LastStartOf("Nightly"), at(8, 30));
    ASSERT_EQ(OutputFilesOf("Nightly").size(), 1u);
    EXPECT_EQ(readFile(OutputFilesOf("Nightly").front()), "12 lines");
    // Old and new name count as the same job here, so a carry that wrote the new record and then
    // removed the old one could remove both. The record must stay and take the new spelling, with
    // its last start intact.
    CarryJobResults("Nightly", "NIGHTLY"); // letter case alone
    const auto onDisk = ParseJobRecords(readFile(resultsPath()));
    ASSERT_EQ(onDisk.size(), 1u);
    EXPECT_EQ(onDisk[0].description, "NIGHTLY");
    EXPECT_EQ(onDisk[0].lastStart, at(8, 30));
    EXPECT_EQ(OutputFilesOf("nightly").size(), 1u);
}

// Another program renames its version of the file over ours while a record is written: its
// records stay, and ours is written into it.
TEST_F(JobResultsStoreTest, AVersionPutInPlaceDuringAWriteIsKept) {
    // Ours and theirs differ in Mail's code, 0 against 3, so the file shows at once whose version
    // survived. Our change concerns Backup alone, and a correct write adds it to their version
    // without touching Mail.
    LoadJobResults(resultsPath(), {"Backup", "Mail"});
    RecordJobEnded("Mail", at(7, 0), at(7, 1), Kind::Exited, 0);
    JobRecord theirMail{"Mail", result(Kind::Exited, at(7, 0), at(7, 1), 3), at(7, 0)};
    // The hook puts the other program's file in place in the middle of our write. The flag makes
    // it act once: a write that finds the file changed and tries again would call the hook again,
    // and a replacement on each call would leave no attempt undisturbed.
    platform::SetBeforeExchangeHook([&, acted = false](const std::string&) mutable {
        if (acted)
            return;
        acted = true;
        const std::string theirs = folder.write("saved.tmp", FormatJobRecords({theirMail}));
        backdate(theirs);
        // A rename swaps the whole file in one step, so a reader sees either our version or theirs
        // and no mixture.
        std::filesystem::rename(theirs, resultsPath());
    });
    RecordJobStarted("Backup", at(8, 30));
    // The hook holds references to this test's locals. Left in place, it would be called by a
    // later test's write after those are gone.
    platform::SetBeforeExchangeHook(nullptr);
    const auto onDisk = ParseJobRecords(readFile(resultsPath()));
    ASSERT_EQ(onDisk.size(), 2u);
    EXPECT_EQ(onDisk[0].description, "Backup");
    EXPECT_EQ(onDisk[0].lastStart, at(8, 30));
    EXPECT_EQ(onDisk[1].result.code, 3) << "their record of Mail was written over";
    // The memory has to take over their record too; otherwise the next write from here would put
    // the old code 0 back into the file.
    EXPECT_EQ(LastResultOf("Mail")->code, 3);
    EXPECT_THAT(temporaries(), IsEmpty());
    EXPECT_THAT(observer.resultsFailures, IsEmpty());
}

// Results that cannot be written are a fault --status tells, with the missed time it would
// otherwise call the next tick's catch-up.
TEST_F(JobResultsStoreTest, StatusTellsResultsThatCannotBeWritten) {
    // The Monday start at 8:30 is 32 minutes past at the time asked, 9:02:10, and well within the
    // two hours of CatchUp. A catch-up would be due if results could be written.
    const std::string tasks =
        writeTaskFile("[Soon]\nCommandLine=/bin/true\nMonday=8:30 AM\nCatchUp=2:00\n"
                      "HasRunToday=True\n");
    LoadJobResults(resultsPath(), {"Soon"});
    // The last start recorded is a week old, so the 8:30 start of this Monday counts as missed
    // although HasRunToday says True.
    RecordJobStarted("Soon", at(8, 30, 0, 14)); // last Monday
    // The memory is emptied so that the status has to come from the file, as it does for a
    // separate --status process.
    ClearJobResults();
    // Mode 0444 leaves the file readable, so the old record can still be listed while writing is
    // refused.
    ASSERT_EQ(::chmod(resultsPath().c_str(), 0444), 0);
    bool bad = false;
    EXPECT_THAT(
        ListJobStatus(tasks, at(9, 2, 10), bad),
        ElementsAre(::testing::StartsWith("JOB"),
                    ::testing::HasSubstr(
                        "; missed 8:30 AM, not made up: Ticklane.results cannot be written"),
                    "Ticklane.results cannot be written (Permission denied): results are "
                    "not kept and missed starts are not made up."));
    // The one record is a run whose end was not seen, which is not a bad result, so the flag is
    // raised by the file that cannot be written.
    EXPECT_TRUE(bad);
    EXPECT_THAT(ListNextStarts(tasks, at(9, 2, 10)),
                ElementsAre(::testing::StartsWith("NEXT"), ::testing::HasSubstr("Soon")));
    // The list of next starts must not promise a catch-up that the tick will not make.
    EXPECT_THAT(ListNextStarts(tasks, at(9, 2, 10)),
                ::testing::Not(::testing::Contains(::testing::HasSubstr("catch-up"))));
}

// Seven runs are made and five are kept, so the first two must go. The description holds a slash
// and "..", which would lead out of the output folder if it were used as a path.
TEST_F(JobResultsStoreTest, OutputOfTheLastFiveRunsIsKeptNewestFirst) {
    LoadJobResults(resultsPath(), {"a/../b"});
    std::vector<std::string> made;
    // Dividing by 2 gives the minutes 0, 0, 1, 1, 2, 2, 3, so neighbouring runs share a start time
    // to the second and need the number in their file name to stay apart.
    for (int run = 0; run < 7; ++run) {
        // Two runs in one second are still told apart.
        made.push_back(NewOutputFileFor("a/../b", at(17, run / 2)).path);
        std::ofstream(made.back()) << run;
    }
    const std::vector<std::string> kept = OutputFilesOf("A/../B");
    EXPECT_EQ(kept, (std::vector<std::string>{made[6], made[5], made[4], made[3], made[2]}));
    // The job's folder is inside the output folder, whatever its description says.
    const std::string outputFolder = folder.file("Ticklane.output") + "/";
    // Two levels up from a kept file must be the output folder itself: one folder for the job,
    // directly inside, whatever characters its name has.
    for (const std::string& file : kept)
        EXPECT_EQ(std::filesystem::path(file).parent_path().parent_path().string() + "/",
                  outputFolder);
}

// Six runs against a limit of five drop made[0], so runs[0] is made[5] and runs[4] is made[1],
// started at 17:01.
TEST_F(JobResultsStoreTest, KeptRunsTellTheirStartAndTheEndTheirFileIsMarkedWith) {
    LoadJobResults(resultsPath(), {"Backup"});
    std::vector<std::string> made;
    for (int run = 0; run < 6; ++run) {
        made.push_back(NewOutputFileFor("Backup", at(17, run)).path);
        std::ofstream(made.back()) << run;
    }
    // Three of the runs get an end: code 23, signal 9 and code 0. made[2] is left without one and
    // must come back with no end at all, which is different from a code of 0.
    MarkOutputEnded(made[5], Kind::Exited, 23);
    MarkOutputEnded(made[4], Kind::Signalled, 9);
    MarkOutputEnded(made[3], Kind::Exited, 0);
    // A file of another name in the job's folder is no run of it.
    std::ofstream(std::filesystem::path(made[0]).parent_path() / "notes.txt") << "mine";
    // The count stays at the limit with notes.txt in the folder, so a foreign file neither shows
    // up as a run nor pushes one out.
    const std::vector<KeptRun> runs = KeptRunsOf("backup");
    ASSERT_EQ(runs.size(), kKeptOutputRuns);
    EXPECT_EQ(runs[0].started, at(17, 5));
    EXPECT_EQ(runs[0].ended, Kind::Exited);
    EXPECT_EQ(runs[0].code, 23);
    EXPECT_EQ(readFile(runs[0].file), "5");
    EXPECT_EQ(runs[1].ended, Kind::Signalled);
    EXPECT_EQ(runs[1].code, 9);
    EXPECT_EQ(runs[2].ended, Kind::Exited);
    EXPECT_EQ(runs[2].code, 0);
    EXPECT_EQ(runs[3].ended, std::nullopt);
    EXPECT_EQ(runs[4].started, at(17, 1));
    // A marked run's number is not given again to a run started in the same second.
    const std::string next = NewOutputFileFor("Backup", at(17, 5)).path;
    // made[5] began at 17:05:00 too and has been marked since. The new file gets 002, so the
    // numbering has to take marked files into account or two runs would be confused.
    EXPECT_TRUE(next.ends_with("2026-12-21_17-05-00_002.txt")) << next;
}

TEST_F(JobResultsStoreTest, ADamagedFileLoadsAsFarAsItReads) {
    // One whole record is followed by garbage, bytes that are not UTF-8 and zero bytes, with no
    // closing line end. The record in front must load as if nothing followed.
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
    // Three hundred records make the file large, which lengthens each write and gives a kill more
    // chance to land inside one.
    std::vector<std::string> jobs;
    for (int i = 0; i < 300; ++i)
        jobs.push_back("Job " + std::to_string(i));
    LoadJobResults(resultsPath(), jobs);
    for (const std::string& job : jobs)
        RecordJobStarted(job, at(17, 0));
    // The parent forgets the results here, and each round's child loads them from the file for
    // itself, so a round starts from what the last kill left on disk.
    ClearJobResults();

    // The fixed seed repeats the same delays on each run of the test, though the point in a write
    // that a kill hits still depends on the machine. The delays go up to 3000 microseconds.
    std::mt19937 random(20261225);
    std::uniform_int_distribution<int> delay(0, 3000);
    int midWrite = 0;
    for (int round = 0; round < 150; ++round) {
        // The first function loads the results and the second writes until the process is killed,
        // with the delay deciding when that is.
        const bool killed = KilledWhileWorking(
            [&] { LoadJobResults(resultsPath(), jobs); },
            [] {
                // The loop has no end of its own. Starts and ends alternate and the minute changes
                // with n, so the record written keeps changing and old and new versions differ.
                for (int n = 0;; ++n) {
                    if (n % 2 == 0)
                        RecordJobStarted("Job 7", at(17, n % 60));
                    else
                        RecordJobEnded("Job 7", at(17, 0), at(18, n % 60), Kind::Exited, n % 100);
                }
            },
            std::chrono::microseconds(delay(random)));
        // A child that ended in some other way would say nothing about a kill during a write, so
        // the round does not count as passed.
        ASSERT_TRUE(killed) << "round " << round;
        // The number of records does not depend on which version survived, old or new; a file cut
        // short would have fewer.
        ASSERT_EQ(ParseJobRecords(readFile(resultsPath())).size(), jobs.size())
            << "round " << round;
        // A killed write leaves at most its own temporary; the one before was removed by
        // this round's load, as it had been made stale.
        const std::vector<std::string> left = temporaries();
        ASSERT_LE(left.size(), 1u) << "round " << round;
        // At most one temporary is left in a round, so this counts the rounds in which the kill
        // came between creating the temporary and putting it in place.
        midWrite += static_cast<int>(left.size());
        for (const std::string& t : left)
            backdate(t);
    }
    // Without this check the test could pass with kills that all fell between writes and would
    // then prove nothing.
    EXPECT_GT(midWrite, 0) << "no kill landed within a write";
    LoadJobResults(resultsPath(), jobs);
    EXPECT_THAT(temporaries(), IsEmpty());
    // Job 0 was recorded once before the rounds and not touched by them. It comes through the
    // repeated rewriting of the whole file unchanged.
    EXPECT_EQ(LastResultOf("Job 0")->kind, Kind::Running);
}

// ---- Real runs through the tick ---------------------------------------------------------

class FollowedJobTest : public EngineFixture {
protected:
    std::string script(const std::string& name, const std::string& body) {
        // The script's path goes straight into CommandLine, so a job is a real process with an
        // exit code and output of its own.
        return folder.writeScript(name, body);
    }
    void load(const std::string& text) {
        writeTaskFile(text);
        ASSERT_TRUE(LoadTaskFile());
    }
    // Waits until the window was told a result of that kind for the job.
    bool toldOf(const std::string& job, Kind kind) {
        // The results come from real child processes, so the loop has to run until one arrives.
        // The job's name is compared exactly, in the letter case of the task file. A false result
        // means that the wait was given up, which the callers assert against.
        return loop.runUntil([&] {
            for (const auto& [name, r] : observer.results)
                if (name == job && r.kind == kind)
                    return true;
            return false;
        });
    }

    // The clock stands at 17:00:05 on the Monday, so a start set for 5:00 PM is due at the first
    // tick, and the recorded start and end times are known in advance.
    FakeClock clock{at(17, 0, 5)};
    PollWatch loop;
};

// Takes one failing job through the whole path: the tick starts it, the window is told of the
// start and then of the end, and the command line reads the same result from the file.
TEST_F(FollowedJobTest, ANonZeroExitIsRecordedAndToldAsABadResult) {
    load("[Backup]\nCommandLine=" + script("backup", "exit 23\n") +
         "\nWindowMode=1\nMonday=5:00 PM\nHasRunToday=False\n");
    // The tick is called directly instead of by a timer, so the start happens at this point and at
    // the fake clock's time.
    TickProc(nullptr, 0, 0, 0);
    ASSERT_TRUE(toldOf("Backup", Kind::Exited));
    const JobResult& last = observer.results.back().second;
    EXPECT_EQ(last.code, 23);
    EXPECT_EQ(last.started, at(17, 0, 5));
    EXPECT_TRUE(IsBadResult(last));
    EXPECT_EQ(observer.results.front().second.kind, Kind::Running);
    // The command line reads it from the file without a display.
    std::ostringstream out;
    std::ostringstream err;
    // A bad last result makes --status return 1, so a script can notice a failed job without
    // reading the text.
    EXPECT_EQ(RunTaskCommand({"--status", folder.file("Ticklane.ini")}, out, err), 1);
    EXPECT_NE(out.str().find("Backup  ended with exit code 23 at 5:00 PM"), std::string::npos)
        << out.str();
}

TEST_F(FollowedJobTest, KeptOutputIsCutAtTheCapWithANote) {
    // Chatty writes "start" and then five million characters, well over the cap. Quiet runs at the
    // same tick without KeepOutput, so the two show that capturing is decided for each job.
    load("[Chatty]\nCommandLine=" +
         script("chatty", "echo start\nhead -c 5000000 /dev/zero | tr '\\0' y\n") +
         "\nKeepOutput=True\nMonday=5:00 PM\nHasRunToday=False\n"
         "[Quiet]\nCommandLine=" +
         script("quiet", "echo not kept\n") + "\nMonday=5:00 PM\nHasRunToday=False\n");
    TickProc(nullptr, 0, 0, 0);
    ASSERT_TRUE(toldOf("Chatty", Kind::Exited));
    ASSERT_TRUE(toldOf("Quiet", Kind::Exited));
    // The end of a process can be told before the rest of its output has been read. Waiting until
    // no watch is left lets the capture finish, so the file's size is final.
    loop.runUntil([&] { return loop.watchCount() == 0; });
    const std::vector<std::string> files = OutputFilesOf("Chatty");
    ASSERT_EQ(files.size(), 1u);
    const std::string kept = readFile(files[0]);
    // The note comes on top of the cap: the file holds the full allowance of output and then the
    // note, so a reader loses none of the allowed bytes to it.
    EXPECT_EQ(kept.size(), kKeptOutputBytes + std::string(kOutputCutNote).size());
    EXPECT_TRUE(kept.starts_with("start\nyyy"));
    EXPECT_TRUE(kept.ends_with("[Ticklane: output cut at 1 MB]\n"));
    EXPECT_THAT(OutputFilesOf("Quiet"), IsEmpty()) << "without the key the output is not kept";
}

TEST_F(FollowedJobTest, EachKeptRunIsMarkedWithItsEnd) {
    // Fails leaves through an exit code, and Killed sends the signal to its own shell, so both
    // ways for a run to end are marked on a real process.
    load("[Fails]\nCommandLine=" + script("fails", "echo trying\nexit 23\n") +
         "\nKeepOutput=True\nMonday=5:00 PM\nHasRunToday=False\n"
         "[Killed]\nCommandLine=" +
         script("killed", "kill -KILL $$\n") +
         "\nKeepOutput=True\nMonday=5:00 PM\nHasRunToday=False\n");
    TickProc(nullptr, 0, 0, 0);
    ASSERT_TRUE(toldOf("Fails", Kind::Exited));
    ASSERT_TRUE(toldOf("Killed", Kind::Signalled));
    // The marks are read after the captures have closed, since the output and the end of a run
    // reach Ticklane separately.
    loop.runUntil([&] { return loop.watchCount() == 0; });
    const std::vector<KeptRun> fails = KeptRunsOf("Fails");
    ASSERT_EQ(fails.size(), 1u);
    EXPECT_EQ(fails[0].started, at(17, 0, 5));
    EXPECT_EQ(fails[0].ended, Kind::Exited);
    EXPECT_EQ(fails[0].code, 23);
    EXPECT_EQ(readFile(fails[0].file), "trying\n") << "the capture wrote on to the marked file";
    const std::vector<KeptRun> killed = KeptRunsOf("Killed");
    ASSERT_EQ(killed.size(), 1u);
    EXPECT_EQ(killed[0].ended, Kind::Signalled);
    // For a signalled run the code is the signal's number, not an exit status.
    EXPECT_EQ(killed[0].code, SIGKILL);
}

// A run can outlive its job. The record goes when the job goes, and the end that arrives later
// must not bring it back.
TEST_F(FollowedJobTest, AJobDeletedWhileItRunsGetsNoRecordAtItsEnd) {
    // The script waits for this file, so the test decides when the run ends. Without it the job
    // might be over before the task file is replaced.
    const std::string gate = folder.file("gate");
    load("[Slow]\nCommandLine=" +
         script("slow", "while [ ! -e " + gate + " ]; do sleep 0.01; done\n") +
         "\nMonday=5:00 PM\nHasRunToday=False\n");
    ASSERT_TRUE(RunJobNow("Slow"));
    writeTaskFile("[Other]\nMonday=5:00 PM\nHasRunToday=False\n");
    // Loading the new task file prunes Slow's record while its process is still alive and
    // followed.
    ASSERT_TRUE(LoadTaskFileAsOnDisk());
    EXPECT_EQ(LastResultOf("Slow"), nullptr);
    folder.write("gate", "");
    // The wait may give up, so the count is checked again afterwards; a process still followed
    // would mean that its end had not been handled yet and the last check came too early.
    loop.runUntil([] { return platform::FollowedProcessCount() == 0; });
    EXPECT_EQ(platform::FollowedProcessCount(), 0);
    EXPECT_EQ(LastResultOf("Slow"), nullptr);
}

// ---- Kept output touches only what Ticklane made -----------------------------------------

// Every entry under a folder, with what it holds (a link: where it leads; a folder: its
// mode), so that a test sees any file gone, changed or made.
std::map<std::string, std::string> contentsOf(const std::string& top) {
    std::map<std::string, std::string> out;
    std::error_code error;
    // Errors go into a variable instead of being thrown. A folder that cannot be opened gives an
    // empty map, so a caller has to make sure that the first listing holds something.
    for (auto it = std::filesystem::recursive_directory_iterator(top, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // A link is tested for first, because the folder test follows links and would take a link
        // to a folder for the folder itself. Regular files are compared by their whole content.
        const std::string path = it->path().string();
        if (it->is_symlink())
            out[path] = "-> " + std::filesystem::read_symlink(it->path()).string();
        else if (it->is_directory())
            out[path] =
                "folder " +
                std::to_string(static_cast<int>(std::filesystem::status(path).permissions()));
        else
            out[path] = readFile(path);
    }
    return out;
}

// Ten files of the user's in folder: five named as Ticklane names output files.
void usersFiles(const std::string& folder) {
    // The dated names have the form of Ticklane's own output files and lie eleven months before
    // the test's clock. Code that trimmed this folder to the newest runs would take these first,
    // so a wrong deletion shows at once.
    std::filesystem::create_directories(folder);
    for (int i = 0; i < 5; ++i) {
        std::ofstream(folder + "/note" + std::to_string(i) + ".txt") << "mine " << i;
        std::ofstream(folder + "/2026-01-0" + std::to_string(i + 1) + "_09-00-00_001.txt")
            << "also mine " << i;
    }
}

struct FolderCase {
    const char* name;
    // Lays out the program folder's Ticklane.output; returns the folder of the user's whose
    // contents must stay as they were.
    std::function<std::string(const std::string& folder)> layOut;
    // The expected words in full, so a row also proves which of the checks did the refusing.
    std::string refusal; // what the window is told
    bool needsRoot;      // only root can give a folder to another owner
};
void PrintTo(const FolderCase& row, std::ostream* out) {
    *out << row.name;
}

// FollowedJobTest already has GoogleTest's Test as its base. WithParamInterface adds just the
// parameter, where TestWithParam would bring in a second Test.
class KeptOutputFolderTest : public FollowedJobTest,
                             public ::testing::WithParamInterface<FolderCase> {};

TEST_P(KeptOutputFolderTest, AFolderNotTicklanesIsRefusedToldAndLeftAsItWas) {
    if (GetParam().needsRoot && geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder to another user";
    // The layout is made before the job is loaded, so Ticklane meets the folder as something
    // already there.
    const std::string users = GetParam().layOut(folder.path());
    const auto before = contentsOf(users);
    // Two empty listings would be equal and the comparison below would pass without having checked
    // anything.
    ASSERT_FALSE(before.empty());
    load("[Keep]\nCommandLine=" + script("keep", "echo kept\n") +
         "\nKeepOutput=True\nMonday=5:00 PM\nHasRunToday=False\n");
    TickProc(nullptr, 0, 0, 0);
    ASSERT_TRUE(toldOf("Keep", Kind::Exited)) << "the job runs all the same";
    // The comparison has to wait for the capture to end, as a late write into the user's folder
    // would otherwise be missed.
    loop.runUntil([&] { return loop.watchCount() == 0; });
    EXPECT_EQ(contentsOf(users), before);
    EXPECT_THAT(OutputFilesOf("Keep"), IsEmpty());
    // The exact list also proves that the refusal is told once for the run and under the job's own
    // name.
    EXPECT_THAT(observer.outputRefusals,
                ElementsAre(std::pair<std::string, std::string>("Keep", GetParam().refusal)));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, KeptOutputFolderTest,
    ::testing::Values(FolderCase{"JobFolderIsALink",
                                 [](const std::string& folder) {
                                     // The link leads to the user's files directly. The job's
                                     // folder is called "keep", the lower-case form of the job's
                                     // name, so the link has to carry that name to be met.
                                     usersFiles(folder + "/mine");
                                     std::filesystem::create_directory(folder + "/Ticklane.output");
                                     // The top folder is real and has the mode that Ticklane
                                     // expects. With another mode it would be refused itself, and
                                     // the link inside would not be reached.
                                     chmod((folder + "/Ticklane.output").c_str(), 0700);
                                     std::filesystem::create_directory_symlink(
                                         folder + "/mine", folder + "/Ticklane.output/keep");
                                     return folder + "/mine";
                                 },
                                 "Ticklane.output/keep is a link", false},
                      FolderCase{"OutputFolderIsALink",
                                 [](const std::string& folder) {
                                     // The user's files lie one level down, in a folder with the
                                     // job's name, so going through the link would find what looks
                                     // like the job's older output.
                                     usersFiles(folder + "/mine/keep");
                                     // The mode behind the link is wrong as well, yet the refusal
                                     // speaks of the link: the link has to be noticed before the
                                     // mode of what it leads to is judged.
                                     chmod((folder + "/mine").c_str(), 0755);
                                     std::filesystem::create_directory_symlink(
                                         folder + "/mine", folder + "/Ticklane.output");
                                     return folder + "/mine";
                                 },
                                 "Ticklane.output is a link", false},
                      FolderCase{"OutputFolderOfAnotherOwner",
                                 [](const std::string& folder) {
                                     // Here the folder watched for changes is the output folder
                                     // itself, not one that a link leads to.
                                     const std::string top = folder + "/Ticklane.output";
                                     usersFiles(top + "/keep");
                                     // The mode is right, so the owner is the one thing left to
                                     // refuse. It is set before the folder is given away.
                                     chmod(top.c_str(), 0700);
                                     (void)!chown(top.c_str(), 65534, 65534);
                                     return top;
                                 },
                                 "Ticklane.output belongs to another user", true},
                      FolderCase{"OutputFolderNotMadeByTicklane",
                                 [](const std::string& folder) {
                                     const std::string top = folder + "/Ticklane.output";
                                     usersFiles(top + "/keep");
                                     // Setting the mode outright keeps it apart from the umask of
                                     // whoever runs the tests; the refusal quotes 0755 and would
                                     // differ otherwise.
                                     chmod(top.c_str(), 0755);
                                     return top;
                                 },
                                 "Ticklane.output was not made by Ticklane (mode 0755, not 0700)",
                                 false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FollowedJobTest, AnEarlierVersionsFolderKeepsItsOutputAndOnlyItsOutputGoes) {
    // As the landed version left it: the top folder 0700, the job's as the umask allowed.
    const std::string top = folder.file("Ticklane.output");
    const std::string job = top + "/keep";
    std::filesystem::create_directories(job);
    chmod(top.c_str(), 0700);
    chmod(job.c_str(), 0755);
    std::vector<std::string> runs;
    // Six runs, from the 10th to the 15th, are one more than the limit. The run made by this test
    // is the seventh, so the two oldest go.
    for (int day = 10; day < 16; ++day) {
        runs.push_back(job + "/2026-12-" + std::to_string(day) + "_17-00-05_001.txt");
        std::ofstream(runs.back()) << "run " << day;
    }
    std::ofstream(job + "/notes.txt") << "mine";
    // The link and the folder made below carry output file names older than the six runs. If they
    // were counted as runs they would be the first to be removed, and a deletion that followed the
    // link would reach this file.
    folder.write("theirs", "not Ticklane's");
    std::filesystem::create_symlink(folder.file("theirs"), job + "/2026-12-01_17-00-05_001.txt");
    std::filesystem::create_directory(job + "/2026-12-02_17-00-05_001.txt");
    load("[Keep]\nCommandLine=" + script("keep", "echo kept\n") +
         "\nKeepOutput=True\nMonday=5:00 PM\nHasRunToday=False\n");
    TickProc(nullptr, 0, 0, 0);
    ASSERT_TRUE(toldOf("Keep", Kind::Exited));
    loop.runUntil([&] { return loop.watchCount() == 0; });
    const std::vector<std::string> kept = OutputFilesOf("Keep");
    ASSERT_EQ(kept.size(), kKeptOutputRuns);
    EXPECT_EQ(readFile(kept[0]), "kept\n");
    // Behind the new run come the 15th, 14th, 13th and 12th. The link and the folder take none of
    // the five places.
    EXPECT_EQ(std::vector<std::string>(kept.begin() + 1, kept.end()),
              (std::vector<std::string>{runs[5], runs[4], runs[3], runs[2]}));
    EXPECT_EQ(readFile(job + "/notes.txt"), "mine");
    EXPECT_EQ(readFile(folder.file("theirs")), "not Ticklane's");
    EXPECT_TRUE(std::filesystem::is_symlink(job + "/2026-12-01_17-00-05_001.txt"));
    EXPECT_TRUE(std::filesystem::is_directory(job + "/2026-12-02_17-00-05_001.txt"));
    // The job's folder came with mode 0755 and is now open to its owner alone, so using an older
    // folder also narrows its mode.
    EXPECT_EQ(std::filesystem::status(job).permissions(), std::filesystem::perms::owner_all);
    EXPECT_THAT(observer.outputRefusals,
                ElementsAre(std::pair<std::string, std::string>("Keep", "")));

    // A job renamed away loses its output, and nothing else of its folder.
    PruneJobResults({"Other"});
    EXPECT_THAT(OutputFilesOf("Keep"), IsEmpty());
    EXPECT_EQ(readFile(job + "/notes.txt"), "mine");
    EXPECT_EQ(readFile(folder.file("theirs")), "not Ticklane's");
}

// The refusal has to hold for deleting as well as for writing. The record goes with its job, while
// the files behind the link stay.
TEST_F(JobResultsStoreTest, APrunedJobUnderALinkedOutputFolderLeavesWhatItLeadsTo) {
    // "gone" is the folder name for the job "Gone", so a prune that went through the link would
    // find files with output names there and remove them.
    usersFiles(folder.file("mine/gone"));
    const auto before = contentsOf(folder.file("mine"));
    std::filesystem::create_directory_symlink(folder.file("mine"), folder.file("Ticklane.output"));
    LoadJobResults(resultsPath(), {"Gone"});
    RecordJobStarted("Gone", at(17, 0));
    PruneJobResults({});
    EXPECT_EQ(LastResultOf("Gone"), nullptr);
    EXPECT_EQ(contentsOf(folder.file("mine")), before);
}

// ---- The command line -------------------------------------------------------------------

TEST_F(JobResultsStoreTest, StatusListsEachJobsLastResultAndNextStart) {
    // Asked on Monday at 16:30, the three jobs cover a start later today with a result, a start
    // later today without one, and a start tomorrow.
    const std::string tasks = writeTaskFile("[Backup]\nMonday=5:00 PM\nHasRunToday=False\n"
                                            "[Fresh]\nMonday=6:00 PM\nHasRunToday=False\n"
                                            "[Old]\nTuesday=9:00 AM\nHasRunToday=True\n");
    LoadJobResults(resultsPath(), {"Backup", "Fresh", "Old"});
    RecordJobEnded("Backup", at(16, 0), at(16, 3), Kind::Exited, 0);
    // This run ended on the day before, so its words get the date added; Backup's end, on the day
    // asked, is told by the time alone.
    RecordJobEnded("Old", at(9, 0, 0, 20), at(9, 1, 0, 20), Kind::Exited, 0);
    const std::string before = readFile(resultsPath());
    // Starts as true so that the false expected below must have been set by the call and is not
    // just left over.
    bool bad = true;
    // The column widths follow the longest entry, here Old's result with its date, and a job
    // without a record shows a dash.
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
    // A missing results file is the normal state of a new set of jobs, so it is neither an error
    // nor a bad result.
    EXPECT_EQ(RunTaskCommand({"--status", tasks}, out, err), 0) << "no results yet";
    EXPECT_EQ(err.str(), "");
    // The reason holds a raw escape byte, as a program's name or message might. Printed as it is,
    // it could give commands to the terminal, so the listing has to show it as the text "\x1b".
    folder.write("Ticklane.results",
                 FormatJobRecords({{"A",
                                    result(Kind::NotStarted, at(17, 0), {}, 0,
                                           "\x1b[2Jx: No such file or directory"),
                                    std::nullopt}}));
    // Emptied so that the search below sees the second command's output alone.
    out.str("");
    EXPECT_EQ(RunTaskCommand({"--status", tasks}, out, err), 1);
    EXPECT_NE(out.str().find("could not start: \\x1b[2Jx"), std::string::npos) << out.str();
    // A stream of its own keeps this message apart. A missing task file returns 1 like a bad
    // result, so the text on the error stream is what tells the two apart.
    std::ostringstream missingErr;
    EXPECT_EQ(RunTaskCommand({"--status", folder.file("none.ini")}, out, missingErr), 1);
    EXPECT_NE(missingErr.str().find("no such task file"), std::string::npos);
    EXPECT_EQ(ParseCommandLine({"--status"}).form, CommandForm::Status);
    // --status takes at most one task file, and a second path makes the command line unknown
    // instead of being ignored.
    EXPECT_EQ(ParseCommandLine({"--status", "a", "b"}).form, CommandForm::Unknown);
}

} // namespace
