// SPDX-License-Identifier: MIT
#include "platform/ProcessLauncher.h"

#include "tests/support/Fakes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using platform::SplitCommandLine;
using platform::StartProcess;
using Words = std::vector<std::string>;

// ---- Splitting -------------------------------------------------------------------------

struct SplitCase {
    const char* name;
    std::string commandLine;
    // nullopt means the text cannot be split; an empty list means it was split and held no words.
    // The two must not be mixed up: "" gives the empty list, an open quote gives nullopt.
    std::optional<Words> words;
};
// Rows print as their name, which keeps the test runner's case names short.
void PrintTo(const SplitCase& row, std::ostream* out) {
    *out << row.name;
}

// Needs no folder and no process: SplitCommandLine is tested as a plain function from text to
// words.
class SplitCommandLineTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLineTest, GivesTheWordsAShellWouldWithoutExpanding) {
    EXPECT_EQ(SplitCommandLine(GetParam().commandLine), GetParam().words);
}

// Quotes group but do not end a word: a"b c"d'e f'g is the one word "ab cde fg". A pair of quotes
// with nothing inside still makes a word. Within double quotes a backslash disappears only before
// a double quote, a backslash, a dollar sign or a backtick, so \n stays two characters there;
// within single quotes it is an ordinary character. Operators, variables and globs get no special
// treatment, so "a;b" is one word and a lone "|" is a word too.
INSTANTIATE_TEST_SUITE_P(
    Rows, SplitCommandLineTest,
    ::testing::Values(
        SplitCase{"EmptyText", "", Words{}}, SplitCase{"BlanksOnly", " \t \r\n ", Words{}},
        SplitCase{"PlainWords", "/usr/bin/backup --full /home",
                  Words{"/usr/bin/backup", "--full", "/home"}},
        SplitCase{"SeveralBlanksAndTabs", "  a \t  b   c  ", Words{"a", "b", "c"}},
        SplitCase{"DoubleQuotesGroup", "prog \"two words\" x", Words{"prog", "two words", "x"}},
        SplitCase{"SingleQuotesGroup", "prog 'two  words'", Words{"prog", "two  words"}},
        SplitCase{"QuotesJoinTheirWord", "a\"b c\"d'e f'g", Words{"ab cde fg"}},
        SplitCase{"EmptyDoubleQuotesAreAnEmptyWord", "a \"\" b", Words{"a", "", "b"}},
        SplitCase{"EmptySingleQuotesAreAnEmptyWord", "a '' b", Words{"a", "", "b"}},
        SplitCase{"BackslashEscapesBlank", "my\\ file", Words{"my file"}},
        SplitCase{"BackslashEscapesQuotes", "\\\"a\\' \\\\", Words{"\"a'", "\\"}},
        SplitCase{"SingleQuotesKeepBackslashAndDoubleQuote", "'a\\b\"c'", Words{"a\\b\"c"}},
        SplitCase{"DoubleQuotesEscapeOnlyFour", "\"\\\" \\\\ \\$ \\` \\n \\a\"",
                  Words{"\" \\ $ ` \\n \\a"}},
        SplitCase{"DoubleQuotesHoldSingleQuote", "\"it's\"", Words{"it's"}},
        SplitCase{"SingleQuotesHoldDoubleQuote", "'say \"hi\"'", Words{"say \"hi\""}},
        SplitCase{"SemicolonAndPipeAreLiteral", "a;b | c ; d", Words{"a;b", "|", "c", ";", "d"}},
        SplitCase{"CommandSubstitutionIsLiteral", "echo $(x) \"$(y)\"",
                  Words{"echo", "$(x)", "$(y)"}},
        SplitCase{"BackticksAreLiteral", "echo `x` \"`y`\"", Words{"echo", "`x`", "`y`"}},
        SplitCase{"VariablesAndGlobsAreLiteral", "ls $HOME/* ~ >out &",
                  Words{"ls", "$HOME/*", "~", ">out", "&"}},
        SplitCase{"EightBitBytesPassThrough", "caf\xc3\xa9 \xff", Words{"caf\xc3\xa9", "\xff"}},
        SplitCase{"UnterminatedDoubleQuote", "prog \"open", std::nullopt},
        SplitCase{"UnterminatedSingleQuote", "prog 'open", std::nullopt},
        SplitCase{"EscapedClosingQuoteLeavesItOpen", "prog \"open\\\"", std::nullopt},
        SplitCase{"TrailingBackslash", "prog \\", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Starting ---------------------------------------------------------------------------

// Polls for a file that a started program writes; programs write to a temporary name and
// rename it, so a file that exists is complete.
std::string waitForFile(const std::string& path) {
    // The steady clock keeps the five seconds right even if the system time is changed meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!std::filesystem::exists(path)) {
        // The text returned on a timeout differs from what the callers expect, so their comparison
        // fails and shows the missing path.
        if (std::chrono::steady_clock::now() > deadline)
            return "(no file " + path + ")";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return readFile(path);
}

// The launcher reaps its helper before it returns, and the program is no child of ours.
void expectNoChildOfOurs() {
    // A result of 0 would mean a child still running and a pid a zombie. Clearing errno first
    // makes sure that ECHILD comes from this waitpid.
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// Empty lines inside the text are kept, but the final line break adds none: "a\n\nb\n" gives "a",
// "" and "b".
Words lines(const std::string& text) {
    Words result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

class StartProcessTest : public ::testing::Test {
protected:
    // Writes an executable shell script into the folder and returns its path.
    std::string script(const std::string& name, const std::string& body) {
        return dir.writeScript(name, body);
    }

    TempDir dir;
};

TEST_F(StartProcessTest, ArgumentsArriveUnchangedAndNoShellReadsThem) {
    // Each argument is printed in brackets on its own line, so empty arguments and inner blanks
    // can be seen and a wrongly split word shows up as two lines.
    const std::string probe =
        script("args", "out=$1; shift\n"
                       "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$out.tmp\"\n"
                       "mv \"$out.tmp\" \"$out\"\n");
    const std::string d = dir.path();
    // The p1 to p4 paths are traps. p1 appears if the command substitution is run, p2 if the
    // backticks are, and p3 and p4 if the touch after && runs as a command. The rest mixes the
    // ways of quoting: x\|y must arrive as x|y and it\'s as it's.
    const std::string commandLine = "'" + probe + "' '" + dir.file("out") + "'" +
                                    " 'a;b' x\\|y \"$(touch " + d + "/p1)\" '`touch " + d +
                                    "/p2`'" + " ; && touch " + d + "/p3 '>' " + d + "/p4 | $HOME" +
                                    " \"\" 'two  words' it\\'s \"say \\\"hi\\\"\" back\\\\slash";

    ASSERT_TRUE(StartProcess(commandLine, 1));

    // 17 words, with the operators as arguments of their own and the quoted empty one as [].
    const Words expected = {"[a;b]",
                            "[x|y]",
                            "[$(touch " + d + "/p1)]",
                            "[`touch " + d + "/p2`]",
                            "[;]",
                            "[&&]",
                            "[touch]",
                            "[" + d + "/p3]",
                            "[>]",
                            "[" + d + "/p4]",
                            "[|]",
                            "[$HOME]",
                            "[]",
                            "[two  words]",
                            "[it's]",
                            "[say \"hi\"]",
                            "[back\\slash]"};
    // Waiting for the report first means the program has read its arguments before the trap files
    // are looked for.
    EXPECT_EQ(lines(waitForFile(dir.file("out"))), expected);
    for (const char* name : {"p1", "p2", "p3", "p4"})
        EXPECT_FALSE(std::filesystem::exists(dir.file(name))) << name << " was created by a shell";
    expectNoChildOfOurs();
}

TEST_F(StartProcessTest, ProgramWithoutSlashIsFoundOnPath) {
    // A file of that name that cannot run, earlier on PATH, is passed over.
    std::filesystem::create_directory(dir.file("first"));
    dir.write("first/ticklane-probe", "#!/bin/sh\nprintf wrong > \"$1\"\n");
    script("ticklane-probe", "printf found > \"$1.tmp\" && mv \"$1.tmp\" \"$1\"\n");
    const char* oldPath = std::getenv("PATH");
    // Copied, because setenv may invalidate the pointer that getenv returned.
    const std::string saved = oldPath ? oldPath : "";
    // The old PATH stays at the end because the probe itself needs it to find mv.
    setenv("PATH", (dir.file("first") + ":" + dir.path() + ":" + saved).c_str(), 1);

    const bool started = StartProcess("ticklane-probe " + dir.file("out"), 1);
    errno = 0;
    const bool startedNone = StartProcess("ticklane-probe-missing", 1);
    // Saved at once, since the setenv that follows may change errno.
    const int missingError = errno;
    // With only the folder of the unusable file left, the search does find the name, so the error
    // has to be EACCES and not the ENOENT of a name found nowhere.
    setenv("PATH", dir.file("first").c_str(), 1);
    errno = 0;
    const bool startedDenied = StartProcess("ticklane-probe " + dir.file("denied"), 1);
    const int deniedError = errno;
    // Put back before the assertions, as a failing ASSERT_TRUE leaves the test and later tests
    // would run with the narrowed PATH.
    setenv("PATH", saved.c_str(), 1);

    ASSERT_TRUE(started);
    // "wrong" here would mean that the file in the first folder had been run after all.
    EXPECT_EQ(waitForFile(dir.file("out")), "found");
    EXPECT_FALSE(startedNone);
    EXPECT_EQ(missingError, ENOENT);
    EXPECT_FALSE(startedDenied) << "only a file that cannot run is on PATH";
    EXPECT_EQ(deniedError, EACCES);
    expectNoChildOfOurs();
}

TEST_F(StartProcessTest, ProgramRunsDetachedWithNoneOfOurFiles) {
    // An extra descriptor without close-on-exec, at a number nothing else takes.
    const int plain = open("/dev/null", O_RDONLY);
    ASSERT_GE(plain, 0);
    const int leaked = fcntl(plain, F_DUPFD, 57);
    close(plain);
    ASSERT_GE(leaked, 57);

    // The output path stays $1 and the stat fields follow from $2, so $7 is the session id, the
    // sixth field. The last line moves stdout off the report before renaming it, so the shell no
    // longer holds the file when it appears under its final name.
    const std::string probe =
        script("fds", "exec > \"$1.tmp\"\n"
                      "for f in /proc/$$/fd/*; do echo \"fd ${f##*/} $(readlink \"$f\")\"; done\n"
                      "set -- \"$1\" $(cat /proc/$$/stat)\n"
                      "echo \"sid $7\"\n"
                      "echo \"ppid $PPID\"\n"
                      "exec >&2; mv \"$1.tmp\" \"$1\"\n");
    const bool started = StartProcess(probe + " " + dir.file("out"), 1);
    // Closed only after the start, as it must be open when the program is launched.
    close(leaked);
    ASSERT_TRUE(started);

    const std::string report = waitForFile(dir.file("out"));
    EXPECT_NE(report.find("fd 0 /dev/null\n"), std::string::npos) << report;
    // The standard descriptors must all be open, or the first file the program opens would land on
    // one of them. Descriptor 1 is the report itself here, so only its presence is checked.
    EXPECT_NE(report.find("fd 1 "), std::string::npos) << report;
    EXPECT_NE(report.find("fd 2 "), std::string::npos) << report;
    // The blank ends the number, so a longer number that begins with the same digits does not
    // count.
    EXPECT_EQ(report.find("fd " + std::to_string(leaked) + " "), std::string::npos) << report;
    EXPECT_EQ(report.find("sid " + std::to_string(getsid(0)) + "\n"), std::string::npos) << report;
    // The parent must be some other process than this one, which is what keeps the program from
    // becoming our zombie when it ends.
    EXPECT_EQ(report.find("ppid " + std::to_string(getpid()) + "\n"), std::string::npos) << report;
    expectNoChildOfOurs();
}

// Points stdout and stderr at /dev/null while it lives, so that a program still running
// when the test ends holds no pipe the test runner waits on.
class QuietOutput {
public:
    // The saved copies are member initialisers and so are taken before this body redirects
    // anything. dup2 leaves close-on-exec off on 1 and 2, so a started program does inherit the
    // /dev/null ends.
    QuietOutput() {
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        dup2(null, 1);
        dup2(null, 2);
        close(null);
    }
    // dup2 replaces the /dev/null ends in one step, after which the copies are no longer needed.
    ~QuietOutput() {
        dup2(savedOut_, 1);
        dup2(savedErr_, 2);
        close(savedOut_);
        close(savedErr_);
    }

private:
    // Numbers from 3 up keep the copies clear of the standard descriptors. Close-on-exec matters
    // as much: a program that inherited a copy would hold the very pipe this class keeps from it.
    int savedOut_ = fcntl(1, F_DUPFD_CLOEXEC, 3);
    int savedErr_ = fcntl(2, F_DUPFD_CLOEXEC, 3);
};

TEST(StartProcess, ReturnsAtOnceForALongRunningProgram) {
    const auto before = std::chrono::steady_clock::now();
    bool started = false;
    {
        // The inner block ends before the checks, so their failure messages go to the real output
        // again.
        QuietOutput quiet;
        started = StartProcess("sleep 5", 1);
    }
    const auto took = std::chrono::steady_clock::now() - before;

    EXPECT_TRUE(started);
    // A launcher that waited for the program would need the full five seconds; three leaves room
    // for a slow machine.
    EXPECT_LT(took, std::chrono::seconds(3));
    expectNoChildOfOurs();
}

struct StyleCase {
    const char* name;
    int windowStyle;
};
void PrintTo(const StyleCase& row, std::ostream* out) {
    *out << row.name;
}

// Takes the folder from StartProcessTest and adds the style as the parameter.
class WindowStyleTest : public StartProcessTest, public ::testing::WithParamInterface<StyleCase> {};

TEST_P(WindowStyleTest, AnyStyleStartsTheProgram) {
    ASSERT_TRUE(StartProcess("touch " + dir.file("ran"), GetParam().windowStyle));
    // touch makes an empty file, so "" is success; a file that never came would give the text of
    // the timeout.
    EXPECT_EQ(waitForFile(dir.file("ran")), "");
}

// Covers the styles with names, the gap at 5 and values far outside on both sides: no int may make
// a start fail.
INSTANTIATE_TEST_SUITE_P(Styles, WindowStyleTest,
                         ::testing::Values(StyleCase{"Hidden", 0}, StyleCase{"Normal", 1},
                                           StyleCase{"Minimised", 2}, StyleCase{"Maximised", 3},
                                           StyleCase{"NormalNotActivated", 4},
                                           StyleCase{"Unknown5", 5},
                                           StyleCase{"MinimisedNotActivated", 6},
                                           StyleCase{"Large", 99}, StyleCase{"Negative", -1},
                                           StyleCase{"Smallest", INT_MIN}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FailCase {
    const char* name;
    std::string commandLine;
    // The errno value expected after the failed start.
    int error;
};
void PrintTo(const FailCase& row, std::ostream* out) {
    *out << row.name;
}

class FailedStartTest : public ::testing::TestWithParam<FailCase> {};

TEST_P(FailedStartTest, ReturnsFalseAndSaysWhy) {
    // Cleared so that a value left by an earlier call cannot pass for the reason of this failure.
    errno = 0;
    EXPECT_FALSE(StartProcess(GetParam().commandLine, 1));
    EXPECT_EQ(errno, GetParam().error);
    expectNoChildOfOurs();
}

// EINVAL stands for a text that gives no program at all, either without words or impossible to
// split. Two quotes followed by arg do split, into an empty name and one argument, so that row
// fails only at the lookup, with ENOENT. A file without execute permission and a folder both
// exist, hence EACCES.
INSTANTIATE_TEST_SUITE_P(
    Rows, FailedStartTest,
    ::testing::Values(FailCase{"EmptyText", "", EINVAL}, FailCase{"BlanksOnly", "  \t ", EINVAL},
                      FailCase{"UnterminatedDoubleQuote", "\"true", EINVAL},
                      FailCase{"UnterminatedSingleQuote", "true 'x", EINVAL},
                      FailCase{"TrailingBackslash", "true \\", EINVAL},
                      FailCase{"EmptyProgramName", "\"\" arg", ENOENT},
                      FailCase{"NotOnPath", "ticklane-no-such-program-4711 x", ENOENT},
                      FailCase{"MissingPath", "/nonexistent/ticklane/true", ENOENT},
                      FailCase{"NotExecutable", "/etc/passwd", EACCES},
                      FailCase{"Folder", "/tmp", EACCES}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StartProcess, GoesThroughAnInstalledLauncherUntilItIsRemoved) {
    {
        RecordingProcessLauncher recorder;
        // No such program exists, so a true result shows that the recorder answered and the system
        // was not asked.
        EXPECT_TRUE(StartProcess("ticklane-no-such-program-4711", 3));
        ASSERT_EQ(recorder.started.size(), 1u);
        // The recorder gets the command line as one unsplit text, along with the style as given.
        EXPECT_EQ(recorder.started[0].commandLine, "ticklane-no-such-program-4711");
        EXPECT_EQ(recorder.started[0].windowStyle, 3);
    }
    // The recorder removed itself with setProcessLauncher(nullptr): the system's is back.
    EXPECT_FALSE(StartProcess("ticklane-no-such-program-4711", 3));
}

} // namespace
