// SPDX-License-Identifier: MIT
#include "EngineFixture.h"

#include "engine/JobResults.h"
#include "engine/TaskCheck.h"
#include "platform/DisplayProbe.h"
#include "platform/FileService.h"

#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using platform::DateTime;
using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(CheckTaskFile, TellsEachBrokenJobOnceInFileOrder) {
    // The fixture's comments say what each job got wrong; the baseline is what to say.
    EXPECT_EQ(CheckTaskFile(fixturePath("check/broken.ini")),
              linesOf(readFile(fixturePath("check/broken.expected"))));
}

TEST(CheckTaskFile, HasNothingToSayAboutSoundJobs) {
    EXPECT_THAT(CheckTaskFile(fixturePath("check/sound.ini")), IsEmpty());
}

TEST(CheckTaskFile, ReadsTheFileOnce) {
    TempDir folder;
    const std::string path =
        folder.write("Ticklane.ini", readFile(fixturePath("check/broken.ini")));
    std::vector<std::string> reads;
    // The observer holds a reference to reads, so it must be reset before that vector goes out of
    // scope.
    platform::SetFileReadObserver([&reads](const std::string& read) { reads.push_back(read); });
    const std::vector<std::string> problems = CheckTaskFile(path);
    // Reset ahead of the comparison below, whose own CheckTaskFile call reads another file.
    platform::SetFileReadObserver(nullptr);
    EXPECT_EQ(reads, std::vector<std::string>{path});
    // The copy lies in another folder, so equal results also show that these messages do not
    // depend on the path.
    EXPECT_EQ(problems, CheckTaskFile(fixturePath("check/broken.ini")));
}

// Keys match in any letter case, as the tick reads them; a key of the same length and
// first letter as a known one is not it. A bad value shared by two jobs is told for each.
TEST(CheckTaskFile, ReadsKeysInAnyLetterCaseAndNoLookAlike) {
    TempDir folder;
    const std::string path =
        folder.write("Ticklane.ini", "[Shouting]\nCOMMANDLINE=\nMONDAY=25:00\nhasruntoday=maybe\n"
                                     "[Look-alikes]\nCommandLine=/bin/sh -c true\nSundae=25:00\n"
                                     "Thursdax=noon\nHasRunTodax=False\nCommandLinf=\n"
                                     "[Same bad time]\nCommandLine=/bin/sh -c true\nmonday=25:00\n"
                                     "HasRunToday=False\n");
    // Within a job the problems do not follow its lines: [Shouting] starts with its CommandLine,
    // which is told last. Keys are shown in their usual spelling whatever the file has, while
    // values stay as written. In [Look-alikes] the bad time after "Sundae" brings no message, and
    // "HasRunTodax" does not count as the flag, so the flag is reported as absent.
    EXPECT_THAT(
        CheckTaskFile(path),
        ElementsAre("[Shouting] Monday=25:00 is not a time of day",
                    "[Shouting] HasRunToday=maybe is neither True nor False and counts as True",
                    "[Shouting] has no CommandLine, so every start fails",
                    "[Look-alikes] has no HasRunToday entry, so it is never started",
                    "[Same bad time] Monday=25:00 is not a time of day"));
}

TEST(CheckTaskFile, TellsOfACopyLeftByAnInterruptedWrite) {
    TempDir folder;
    const std::string path = folder.write("Ticklane.ini", readFile(fixturePath("check/sound.ini")));
    // The copy is known by its name, a dot, the task file's name and a suffix. Its text is cut off
    // in mid-section, yet the sole message is about the copy being there.
    const std::string copy = folder.write(".Ticklane.ini.ticklane-old-Zz0099", "[Half");
    EXPECT_THAT(CheckTaskFile(path),
                ElementsAre(copy + ": a write of the task file was interrupted and this copy "
                                   "holds its text from before; compare the two, keep the right "
                                   "text in the task file and remove the copy"));
}

TEST(CheckTaskFile, FileThatDoesNotLoadIsTold) {
    TempDir folder;
    // The file exists and is readable, but a comment and a blank line give no section, which
    // counts as a failure to load just like a missing file.
    folder.write("blank.ini", "; only a comment\n\n");
    EXPECT_THROW(CheckTaskFile(folder.file("blank.ini")), std::runtime_error);
    EXPECT_THROW(CheckTaskFile(folder.file("missing.ini")), std::runtime_error);
    EXPECT_THROW(CheckTaskFile(folder.path()), std::runtime_error); // a folder
}

TEST(ListNextStarts, SoonestFirstAndThoseThatNeverStartLast) {
    TempDir folder;
    const std::string path =
        folder.write("Ticklane.ini", "[Later]\nTuesday=9:00 AM\nHasRunToday=False\n"
                                     "[Off]\nMonday=\nHasRunToday=False\n"
                                     "[Soon]\nMonday=5:00 PM\nHasRunToday=False\n"
                                     "[Midnight]\nTuesday=12:00 AM\nHasRunToday=True\n"
                                     "[Also soon]\nMonday=5:00 PM\nHasRunToday=True\n");
    // The time left counts from the start of the current minute: 16:58:10 to 17:00 shows as 2min,
    // not 1min 50s. In the same way midnight is 7h 2min away and 9:00 AM 16h 2min. Jobs with equal
    // times keep the order of the file, and a job without a time goes last even though it stands
    // second there.
    EXPECT_THAT(ListNextStarts(path, {2026, 12, 21, 16, 58, 10}), // a Monday
                ElementsAre("NEXT          LEFT      JOB",        //
                            "Mon 5:00 PM   2min      Soon",       //
                            "Mon 5:00 PM   2min      Also soon",  //
                            "Tue 12:00 AM  7h 2min   Midnight",   //
                            "Tue 9:00 AM   16h 2min  Later",      //
                            "never         -         Off (no weekday has a time)"));
}

TEST(ListNextStarts, ReadsKeysInAnyLetterCaseAndNoLookAlike) {
    TempDir folder;
    const std::string path =
        folder.write("Ticklane.ini", "[Look-alike]\nMondax=5:00 PM\nHasRunToday=False\n"
                                     "[quiet]\nmonday=5:00 PM\nhasruntoday=False\n");
    // The columns are as wide as their longest entry, so LEFT is narrower here than in a table
    // with hours. "Mondax" gives its job no weekday, which puts it last although it is first in
    // the file.
    EXPECT_THAT(ListNextStarts(path, {2026, 12, 21, 16, 58, 10}), // a Monday
                ElementsAre("NEXT         LEFT  JOB",             //
                            "Mon 5:00 PM  2min  quiet",           //
                            "never        -     Look-alike (no weekday has a time)"));
}

// A job whose time passed with no start kept for it is made up by the next tick, so it
// comes first; one whose kept start is at its time, or that has no limit, waits for its next.
TEST(ListNextStarts, NamesTheCatchUpTheNextTickStarts) {
    TempDir folder;
    // Monday 8:30 AM has passed at the time used below, so the next regular start is Sunday's.
    const std::string job = "CommandLine=/bin/true\nMonday=8:30 AM\nSunday=8:30 AM\n";
    // The limits decide at 9:02 AM: [Missed] is 32 minutes late with 2:00 allowed, and [Yesterday]
    // is 10h 2min late with 23:00 allowed. [Plain] has no CatchUp, so its past time is not made
    // up.
    const std::string path =
        folder.write("Ticklane.ini", "[Plain]\n" + job + "HasRunToday=True\n" + "[Ran]\n" + job +
                                         "CatchUp=2:00\nHasRunToday=True\n" + "[Missed]\n" + job +
                                         "CatchUp=2:00\nHasRunToday=False\n" + "[Yesterday]\n" +
                                         "CommandLine=/bin/true\nSunday=11:00 PM\nCatchUp=23:00\n" +
                                         "HasRunToday=False\n");
    // A start kept at 8:30:04 counts as the one for 8:30, so [Ran] has nothing to make up despite
    // its limit.
    JobRecord ran{"Ran", {}, DateTime{2026, 12, 21, 8, 30, 4}};
    ran.result.kind = JobResult::Kind::Exited;
    ran.result.started = *ran.lastStart;
    ran.result.ended = {2026, 12, 21, 8, 31, 0};
    // The results must lie beside the task file under its base name, as the listing is given the
    // task file's path alone.
    folder.write("Ticklane.results", FormatJobRecords({ran}));
    // A catch-up is listed at the current minute with "now", and names its weekday only when the
    // missed time was on another day. From Monday 9:02 to Sunday 8:30 is five days to Saturday
    // 9:02 and then 23h 28min.
    EXPECT_THAT(ListNextStarts(path, {2026, 12, 21, 9, 2, 10}), // a Monday
                ElementsAre("NEXT         LEFT          JOB",
                            "Mon 9:02 AM  now           Missed (catch-up for 8:30 AM)",
                            "Mon 9:02 AM  now           Yesterday (catch-up for Sun 11:00 PM)",
                            "Sun 8:30 AM  5d 23h 28min  Plain", "Sun 8:30 AM  5d 23h 28min  Ran"));
}

// --status tells a missed time not made up yet beside the last result: the next tick's
// catch-up, whose start is now's minute as --next says, or one too late for the job's limit;
// a job with no start on record, which may not have existed then, is told nothing.
TEST(ListJobStatus, TellsAMissedTimeNotMadeUp) {
    TempDir folder;
    const std::string job = "CommandLine=/bin/true\nMonday=8:30 AM\nHasRunToday=False\n";
    // At 9:02 each job is 32 minutes past its time: within the limit of [Soon], beyond the 0:15 of
    // [Late] and [New], and without a limit for [Plain].
    const std::string path = folder.write(
        "Ticklane.ini", "[Soon]\n" + job + "CatchUp=2:00\n" + "[Late]\n" + job +
                            "CatchUp=0:15\n[New]\n" + job + "CatchUp=0:15\n[Plain]\n" + job);
    // The start on record is a week old, so today's is missing. The record also separates [Late]
    // from [New], which has the same limit but no record and is told nothing.
    JobRecord late{"Late", {}, DateTime{2026, 12, 14, 8, 30, 4}};
    late.result.kind = JobResult::Kind::Exited;
    late.result.started = *late.lastStart;
    late.result.ended = *late.lastStart;
    folder.write("Ticklane.results", FormatJobRecords({late}));
    // Starts as true, so the check at the end proves that ListJobStatus sets it to false itself; a
    // missed time is not a bad result.
    bool bad = true;
    const DateTime now{2026, 12, 21, 9, 2, 10}; // a Monday
    EXPECT_THAT(ListJobStatus(path, now, bad),
                ElementsAre(HasSubstr("JOB"),
                            AllOf(HasSubstr("Soon   catch-up for 8:30 AM"),
                                  ::testing::EndsWith("today 9:02 AM")),
                            HasSubstr("; missed 8:30 AM, too late (limit 0:15)"),
                            AllOf(::testing::StartsWith("New    -  "),
                                  ::testing::EndsWith("next Mon 8:30 AM")),
                            ::testing::StartsWith("Plain  -  ")));
    EXPECT_FALSE(bad);
    // Both listings have to agree on the same catch-up at the same moment.
    EXPECT_THAT(ListNextStarts(path, now), ::testing::Contains(::testing::StartsWith(
                                               "Mon 9:02 AM  now           Soon (catch-up")));
}

// What the check reads of a job is what the program holds of it: of a key written twice
// the later line, and a command line's program as the start splits it, quoted or not.
struct HeldJobCase {
    const char* name;
    const char* entries; // of the job [J], after its CommandLine=/bin/sh
    // The whole expected result in order; an empty list means that the job is sound.
    std::vector<std::string> problems;
};
void PrintTo(const HeldJobCase& row, std::ostream* os) {
    *os << row.name;
}

class CheckHeldJobTest : public testing::TestWithParam<HeldJobCase> {};

TEST_P(CheckHeldJobTest, TellsWhatTheProgramWouldHold) {
    const HeldJobCase& row = GetParam();
    TempDir folder;
    // The entries come after a CommandLine that is good, so a row about times or flags gets no
    // message about its program. A row with its own CommandLine replaces that one, as the later
    // line wins.
    const std::string path = folder.write(
        "Ticklane.ini", std::string("[J]\nCommandLine=/bin/sh\n") + row.entries + "\n");
    EXPECT_EQ(CheckTaskFile(path), row.problems);
}

INSTANTIATE_TEST_SUITE_P(
    , CheckHeldJobTest,
    testing::Values(
        HeldJobCase{"laterLineOfAKeyWins",
                    "Monday=25:00\nMONDAY=9:00 AM\nHasRunToday=maybe\nhasruntoday=False",
                    {}},
        HeldJobCase{"laterBadLineOfAKeyIsTold",
                    "Monday=9:00 AM\nmonday=25:00\nHasRunToday=False\nHasRunToday=maybe",
                    {"[J] Monday=25:00 is not a time of day",
                     "[J] HasRunToday=maybe is neither True nor False and counts as True"}},
        HeldJobCase{"blanksOnlyNameNoProgram",
                    "HasRunToday=False\nCommandLine=\t",
                    {"[J] CommandLine names no program"}},
        HeldJobCase{
            "leadingTabBeforeTheProgram", "HasRunToday=False\nCommandLine=\t/bin/sh -c :", {}},
        HeldJobCase{"quotedProgram",
                    "HasRunToday=False\nCommandLine='ticklane-no such' --flag",
                    {"[J] CommandLine: \"ticklane-no such\" is not found on PATH"}},
        HeldJobCase{"escapedBlankInTheProgram",
                    "HasRunToday=False\nCommandLine=ticklane-no\\ such --flag",
                    {"[J] CommandLine: \"ticklane-no such\" is not found on PATH"}},
        HeldJobCase{"backslashAtTheEnd",
                    "HasRunToday=False\nCommandLine=/bin/sh \\",
                    {"[J] CommandLine has a quote that is not closed or ends in \"\\\""}},
        HeldJobCase{"emptyQuotesNameNoProgram",
                    "HasRunToday=False\nCommandLine=\"\" x",
                    {"[J] CommandLine names no program"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Jobs with the same values, in any letter case of their keys, start together; a job whose
// values differ in the day or only in the flag does not share their start.
TEST(ListNextStarts, JobsShareAStartOnlyWhenTheirValuesAreTheSame) {
    TempDir folder;
    const std::string path =
        folder.write("Ticklane.ini", "[A]\nMonday=5:00 PM\nHasRunToday=False\n"
                                     "[Set]\nMonday=5:00 PM\nHasRunToday=True\n"
                                     "[Tue]\nTuesday=5:00 PM\nHasRunToday=False\n"
                                     "[No flag]\nMonday=5:00 PM\n"
                                     "[Again]\nMONDAY=5:00 PM\nhasruntoday=False\n"
                                     "[Bad]\nMonday=25:00\nHasRunToday=False\n");
    // Ten seconds into the minute, 5:00 PM still counts as "now" for A and for Again, whose keys
    // differ only in letter case. Set has the flag at True, which moves it out of this minute to
    // next Monday, 7 days on. The jobs that never start come last in file order, each with its
    // reason, and for Bad the reason quotes the value that does not read.
    EXPECT_THAT(ListNextStarts(path, {2026, 12, 21, 17, 0, 10}), // a Monday, in A's minute
                ElementsAre("NEXT         LEFT        JOB",      //
                            "Mon 5:00 PM  now         A",        //
                            "Mon 5:00 PM  now         Again",    //
                            "Tue 5:00 PM  1d 0h 0min  Tue",      //
                            "Mon 5:00 PM  7d 0h 0min  Set",      //
                            "never        -           No flag (no HasRunToday entry, which the "
                            "tick needs to start a job)",
                            "never        -           Bad (no weekday has a time that reads "
                            "(Monday=25:00))"));
}

// The kept results tell only a job with a limit to make up a time what it missed: without
// one in the file, the results file is not read.
TEST(ListNextStarts, ReadsTheResultsOnlyForAJobThatMayMakeUpATime) {
    TempDir folder;
    const std::string plain = "[Plain]\nMonday=5:00 PM\nHasRunToday=False\n";
    const std::string path = folder.write("Ticklane.ini", plain);
    std::vector<std::string> reads;
    platform::SetFileReadObserver([&reads](const std::string& read) { reads.push_back(read); });
    // The listing itself is of no interest here; the call is made for the reads it causes.
    ListNextStarts(path, {2026, 12, 21, 9, 0, 0});
    // Copied before the list is cleared, so the reads of the two calls stay apart.
    const std::vector<std::string> withoutLimit = reads;
    reads.clear();
    // The second text keeps the plain job and adds one with CatchUp, so the limit alone accounts
    // for the extra read.
    folder.write("Ticklane.ini",
                 plain + "[Limit]\nMonday=8:30 AM\nCatchUp=2:00\nHasRunToday=True\n");
    ListNextStarts(path, {2026, 12, 21, 9, 0, 0});
    platform::SetFileReadObserver(nullptr);
    EXPECT_EQ(withoutLimit, std::vector<std::string>{path});
    // The task file comes first, as its limits decide whether the results matter. No results file
    // is written in this test, so the observer is told of the path even when nothing is there to
    // read.
    EXPECT_EQ(reads, (std::vector<std::string>{path, ResultsFilePathFor(path)}));
}

struct CommandCase {
    const char* name;
    std::vector<std::string> arguments; // "{data}" is the fixture folder
    // 0 when the command did its work and found nothing wrong, 1 when the check has problems to
    // tell or the file does not load, 2 when the arguments are not understood.
    int exitCode;
    const char* out; // part of what is printed, "" for nothing at all
    // Follows the same rule as out: part of the text, or "" when nothing may be printed.
    const char* err;
};
void PrintTo(const CommandCase& row, std::ostream* os) {
    *os << row.name;
}

class RunTaskCommandTest : public EngineFixture, public testing::WithParamInterface<CommandCase> {};

TEST_P(RunTaskCommandTest, PrintsAndExitsAsAScriptExpects) {
    const CommandCase& row = GetParam();
    // The task file used by the rows that name none. It lacks HasRunToday, so --check has a
    // problem to report and --next lists its job as never starting.
    writeTaskFile("[Beside]\nCommandLine=/bin/sh\nMonday=9:00 AM\n");
    FakeClock clock;
    std::vector<std::string> arguments;
    for (std::string argument : row.arguments) {
        // The 7 characters cut off are "{data}" and the slash after it: "{data}/check/sound.ini"
        // becomes "check/sound.ini".
        if (argument.starts_with("{data}"))
            argument = fixturePath(argument.substr(7));
        // The pipe is made in the test's own folder. Nobody writes to it, so simply opening it to
        // read would block; the row expects it to be refused by its file type instead.
        if (argument == "{fifo}") {
            argument = folder.file("fifo.ini");
            ASSERT_EQ(::mkfifo(argument.c_str(), 0600), 0);
        }
        arguments.push_back(argument);
    }
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunTaskCommand(arguments, out, err), row.exitCode);
    for (const auto& [seen, wanted] : {std::pair{out.str(), row.out}, {err.str(), row.err}}) {
        // An empty expectation needs its own comparison, since every text contains the empty
        // string and HasSubstr would accept it.
        if (*wanted)
            EXPECT_THAT(seen, HasSubstr(wanted));
        else
            EXPECT_EQ(seen, "");
    }
}

// Rows without a file name work on the task file that the test body wrote. For arguments that are
// not understood the message names the first one that does not fit, so in twoFiles it is "b.ini",
// and the control byte in such an argument is printed as the four characters \x1b. A file given by
// name must be a regular one, which shuts out both the pipe and /dev/null.
INSTANTIATE_TEST_SUITE_P(
    , RunTaskCommandTest,
    testing::Values(
        CommandCase{"checkSound", {"--check", "{data}/check/sound.ini"}, 0, "", ""},
        CommandCase{"checkBroken",
                    {"--check", "{data}/check/broken.ini"},
                    1,
                    "[Bad times] Monday=25:00 is not a time of day\n",
                    ""},
        CommandCase{"checkBesideTheProgram", {"--check"}, 1, "[Beside] has no HasRunToday", ""},
        CommandCase{"nextBesideTheProgram", {"--next"}, 0, "never  -     Beside (", ""},
        CommandCase{"nextNamedFile", {"--next", "{data}/check/sound.ini"}, 0, "Mon 5:00 PM", ""},
        CommandCase{
            "checkMissing", {"--check", "/no/such/Ticklane.ini"}, 1, "", "no such task file"},
        CommandCase{"nextWithoutSections",
                    {"--next", "{data}/check/no-sections.ini"},
                    1,
                    "",
                    "no sections"},
        CommandCase{"help", {"--help"}, 0, "Usage: ticklane", ""},
        CommandCase{"helpShort", {"-h"}, 0, "Usage: ticklane", ""},
        CommandCase{"version", {"--version"}, 0, "Ticklane " TICKLANE_VERSION_TEXT "\n", ""},
        CommandCase{"versionShort", {"-V"}, 0, "Ticklane " TICKLANE_VERSION_TEXT "\n", ""},
        CommandCase{"unknownOption",
                    {"--frobnicate"},
                    2,
                    "",
                    "ticklane: unknown argument \"--frobnicate\"\nUsage: ticklane"},
        CommandCase{"fileWithoutCommand", {"Ticklane.ini"}, 2, "", "argument \"Ticklane.ini\""},
        CommandCase{"twoFiles", {"--check", "a.ini", "b.ini"}, 2, "", "argument \"b.ini\""},
        CommandCase{"optionForFile", {"--check", "--next"}, 2, "", "argument \"--next\""},
        CommandCase{"versionWithMore", {"--version", "x"}, 2, "", "argument \"x\""},
        CommandCase{"unknownNamedEscaped", {"-\x1b[2J"}, 2, "", "argument \"-\\x1b[2J\""},
        // The window's forms are main's, not a command-line answer.
        CommandCase{"windowStart", {"--start"}, 2, "", "argument \"--start\""},
        CommandCase{"fifoInPlace", {"--check", "{fifo}"}, 1, "", ": not a regular file\n"},
        CommandCase{"deviceInPlace", {"--next", "/dev/null"}, 1, "", ": not a regular file\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A shared task file must not be able to retitle or clear the terminal it is checked in.
TEST_F(EngineFixture, ControlBytesOfAJobAreEscapedOnTheTerminal) {
    // The section name carries terminal sequences, a DEL byte and a two-byte UTF-8 letter, and the
    // time has a control byte in its middle. That byte also makes the time unreadable, so --check
    // has a line to print about this job.
    writeTaskFile("[Clear\x1b[2J\x1b]0;owned\x07 t\xc3\xa9\x7f]\n"
                  "CommandLine=/bin/sh\nMonday=9:00\x01 AM\nHasRunToday=False\n");
    // ESC, BEL and DEL turn into visible \x text, while the two bytes of the UTF-8 letter pass
    // through unchanged.
    const std::string shown = "Clear\\x1b[2J\\x1b]0;owned\\x07 t\xc3\xa9\\x7f";
    FakeClock clock;
    for (const char* command : {"--check", "--next"}) {
        std::ostringstream out;
        std::ostringstream err;
        RunTaskCommand({command}, out, err);
        EXPECT_THAT(out.str(), HasSubstr(shown)) << command;
        // Looks for a raw ESC anywhere in the output, beyond the one place where the name is
        // expected.
        EXPECT_EQ(out.str().find('\x1b'), std::string::npos) << command;
    }
    // New streams, because those in the loop are gone. This part covers the value of an entry,
    // which is escaped as the job name is.
    std::ostringstream out;
    std::ostringstream err;
    RunTaskCommand({"--check"}, out, err);
    EXPECT_THAT(out.str(), HasSubstr("Monday=9:00\\x01 AM is not a time of day"));
}

TEST(EscapeControlBytes, LeavesTextAndUtf8AsTheyAre) {
    // The second and third bytes of the arrow are above 0x7f and must not be taken for control
    // bytes.
    EXPECT_EQ(EscapeControlBytes("Backup \xe2\x86\x92 disk [1] ~"),
              "Backup \xe2\x86\x92 disk [1] ~");
    // The length 6 is passed because the text starts with a zero byte, which would otherwise end
    // it at once. The bytes mark the limits: 0x1f is escaped, the blank 0x20 is kept and 0x7f is
    // escaped again. Tab and line break are escaped too, so a value cannot break up a line of
    // output.
    EXPECT_EQ(EscapeControlBytes(std::string("\0\t\n\x1f\x20\x7f", 6)),
              "\\x00\\x09\\x0a\\x1f \\x7f");
}

struct FormCase {
    const char* name;
    std::vector<std::string> arguments;
    CommandForm form;
    // Filled only for a form that takes a file and was given one; "" otherwise.
    const char* file;
    // The first argument that does not fit, and "" for the forms that are understood.
    const char* argument;
};
void PrintTo(const FormCase& row, std::ostream* os) {
    *os << row.name;
}

class ParseCommandLineTest : public testing::TestWithParam<FormCase> {};

TEST_P(ParseCommandLineTest, TellsTheWindowFromTheCommandLineForms) {
    const FormCase& row = GetParam();
    const CommandLine command = ParseCommandLine(row.arguments);
    // The form has to be compared as well: for an empty argument both texts are empty, just as for
    // no arguments at all.
    EXPECT_EQ(command.form, row.form);
    EXPECT_EQ(command.file, row.file);
    EXPECT_EQ(command.argument, row.argument);
}

// No arguments open the window, but a single empty one is unknown. --start stands alone, so
// anything after it is reported, even an option that is valid by itself. An option meant for Qt is
// not understood either, and the message names the option, not its value.
INSTANTIATE_TEST_SUITE_P(
    , ParseCommandLineTest,
    testing::Values(
        FormCase{"none", {}, CommandForm::Window, "", ""},
        FormCase{"start", {"--start"}, CommandForm::StartedWindow, "", ""},
        FormCase{"startTakesNoFile", {"--start", "x.ini"}, CommandForm::Unknown, "", "x.ini"},
        FormCase{"startWithCheck", {"--start", "--check"}, CommandForm::Unknown, "", "--check"},
        FormCase{"checkNamed", {"--check", "x.ini"}, CommandForm::Check, "x.ini", ""},
        FormCase{"nextDefault", {"--next"}, CommandForm::Next, "", ""},
        FormCase{"emptyArgument", {""}, CommandForm::Unknown, "", ""},
        FormCase{"qtOption", {"-platform", "offscreen"}, CommandForm::Unknown, "", "-platform"}),
    [](const auto& info) { return std::string(info.param.name); });

struct DisplayCase {
    const char* name;
    // Null stands for a variable that is not set, "" for one set to nothing; the table expects the
    // same answer for both.
    const char* qtPlatform;
    const char* display;
    const char* waylandDisplay;
    bool named;
};
void PrintTo(const DisplayCase& row, std::ostream* os) {
    *os << row.name;
}

class DisplayNamedTest : public testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayNamedTest, OnlyAWindowSystemNamedLetsTheWindowOpen) {
    const DisplayCase& row = GetParam();
    EXPECT_EQ(DisplayNamed(row.qtPlatform, row.display, row.waylandDisplay), row.named);
}

// One value that is not empty is enough, whichever of the three it is. Nothing is contacted here;
// whether the display answers is left to DisplayProblem.
INSTANTIATE_TEST_SUITE_P(
    , DisplayNamedTest,
    testing::Values(DisplayCase{"nothingSet", nullptr, nullptr, nullptr, false},
                    DisplayCase{"allEmpty", "", "", "", false},
                    DisplayCase{"x11", nullptr, ":0", nullptr, true},
                    DisplayCase{"wayland", nullptr, nullptr, "wayland-0", true},
                    DisplayCase{"offscreenForTests", "offscreen", nullptr, nullptr, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A listening Unix socket at path (in the abstract namespace when abstract), as a display
// server's; it stops listening when it goes.
class Listener {
public:
    // Ready for connections once the constructor returns, and throws if the socket cannot be set
    // up. The path has to fit into sun_path with one byte to spare.
    Listener(const std::string& path, bool abstract) {
        // Zeroing the address provides the zero byte at the end of a file path, or the one in
        // front that marks an abstract name.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // An abstract name starts one byte later, behind its leading zero byte.
        const std::size_t offset = abstract ? 1 : 0;
        path.copy(address.sun_path + offset, path.size());
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // An abstract name is taken at its full given length, so passing the size of the whole
        // structure would add zero bytes to it and clients would look for another name. For
        // "/tmp/.X11-unix/X4000", 20 characters, both kinds count 21 bytes of sun_path: one zero
        // in front or one at the end.
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                                   path.size() + (abstract ? 0 : 1));
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(fd_, 4) != 0)
            throw std::runtime_error("cannot listen on " + path);
    }
    // Closing frees an abstract name at once, while the file of a path socket stays in its folder.
    ~Listener() { close(fd_); }
    // A copy would close the same descriptor a second time.
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

private:
    int fd_ = -1;
};

// An X display number nothing answers on, a socket in the folder or in the abstract space.
int unusedXDisplay() {
    // The search ends only at a free number. The answer holds just for the moment of the call, so
    // a caller that wants the number must listen on it straight away.
    for (int number = 4000;; ++number) {
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        // Both places are asked, since an X server may listen in either one.
        if (!platform::UnixSocketAnswers(socket, true) && !platform::UnixSocketAnswers(socket))
            return number;
    }
}

// With no line to print, DisplayProblem returns an empty text. That is expected when at least one
// named display answers, so a dead X display beside a live Wayland one is fine, and also for the
// offscreen platform and for an X server on another host.
TEST(DisplayProblem, OneLineNamesEachDisplayThatDoesNotAnswer) {
    TempDir runtime;
    const int liveNumber = unusedXDisplay();
    // The ".0" is the screen number and must not become part of the socket name that is tried.
    const std::string live = ":" + std::to_string(liveNumber) + ".0";
    // Must be listening before the next search, or unusedXDisplay would return the same number
    // again and the "dead" display would be the live one.
    Listener xServer("/tmp/.X11-unix/X" + std::to_string(liveNumber), true);
    const std::string dead = ":" + std::to_string(unusedXDisplay());
    Listener compositor(runtime.file("wayland-1"), false);
    runtime.write("wayland-stale", ""); // a file where a socket was, nobody behind it
    const char* dir = runtime.path().c_str();
    // A full path used as the Wayland display needs no runtime folder, so its case below leaves
    // that folder null.
    const std::string socketPath = runtime.file("wayland-1");
    // The ending shared by the messages below, which stay on one line however many displays they
    // name.
    const std::string tail =
        ", so no window can open; --check, --next and --status work without one";

    // Answering, or not for us to judge: no line.
    for (const DisplayEnvironment& fine :
         {DisplayEnvironment{nullptr, live.c_str(), nullptr, nullptr},
          DisplayEnvironment{nullptr, nullptr, "wayland-1", dir},
          DisplayEnvironment{nullptr, dead.c_str(), "wayland-1", dir},
          DisplayEnvironment{nullptr, nullptr, socketPath.c_str(), nullptr},
          DisplayEnvironment{"offscreen", dead.c_str(), nullptr, nullptr},
          DisplayEnvironment{nullptr, "build-host.example:0", nullptr, nullptr}})
        EXPECT_EQ(DisplayProblem(fine), "") << (fine.display ? fine.display : "-") << " "
                                            << (fine.waylandDisplay ? fine.waylandDisplay : "-");

    // The runtime folder is given but no Wayland display is named, so the message is about X
    // alone.
    EXPECT_EQ(DisplayProblem({nullptr, dead.c_str(), nullptr, dir}),
              "ticklane: no X server is running on display " + dead + " (DISPLAY)" + tail);
    // A plain file under the right name is treated as no socket at all.
    EXPECT_EQ(DisplayProblem({nullptr, nullptr, "wayland-stale", dir}),
              "ticklane: the Wayland display wayland-stale (WAYLAND_DISPLAY) has no socket at " +
                  runtime.file("wayland-stale") + tail);
    // Both displays fail, so both are named, joined into one sentence with a single ending.
    EXPECT_EQ(DisplayProblem({nullptr, dead.c_str(), "wayland-9", dir}),
              "ticklane: no X server is running on display " + dead +
                  " (DISPLAY), and the Wayland display wayland-9 (WAYLAND_DISPLAY) has no socket "
                  "at " +
                  runtime.file("wayland-9") + tail);
    // wayland-1 does have a listener, but a bare name can only be found through the runtime
    // folder, which is null here.
    EXPECT_EQ(DisplayProblem({nullptr, nullptr, "wayland-1", nullptr}),
              "ticklane: the Wayland display wayland-1 (WAYLAND_DISPLAY) has no socket, as "
              "XDG_RUNTIME_DIR is unset" +
                  tail);
    // A value with no colon and number cannot be tried, so the message is about its form, not
    // about a server.
    EXPECT_EQ(DisplayProblem({nullptr, "nonsense", nullptr, nullptr}),
              "ticklane: the display nonsense (DISPLAY) is not a display name such as :0" + tail);
    // 26 characters reach just past the escape: 22 for the opening words and 4 for the visible
    // \x1b.
    EXPECT_EQ(DisplayProblem({nullptr, "\x1b]0;x", nullptr, nullptr}).substr(0, 26),
              "ticklane: the display \\x1b");
    // With every field null no display is to blame, so the general message is used.
    EXPECT_EQ(DisplayProblem({}), kNoDisplayMessage);
}

} // namespace
