// SPDX-License-Identifier: MIT
#include "platform/ProcessLauncher.h"

#include "tests/support/PollWatch.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using platform::ProcessEnd;
using platform::StartFollowedProcess;
using platform::StartOptions;

// Runs small shell scripts through StartFollowedProcess and checks what the starter learns and
// what stays behind: the exit status or signal told to the callback, the kept output, unreaped
// children, descriptors and watches. The fixture pairs a temporary folder for scripts and output
// with a PollWatch loop, which a test serves until the callback has told the end. The output pipe
// may close later than that, so tests of kept output serve on until no watch is left. The last
// test has no loop and gets a detached start.
int openDescriptorCount() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        // The entries include ".", ".." and the descriptor opendir itself holds, so a count means
        // something only when compared with another one.
        while (readdir(dir))
            ++count;
        closedir(dir);
    }
    return count;
}

// With WNOHANG, waitpid gives 0 while a child still runs and a pid for one that has ended; only
// ECHILD means there is none. A zombie found here is reaped by the call, so its status is gone
// afterwards.
bool noChildOfOurs() {
    errno = 0;
    return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

class FollowedProcessTest : public ::testing::Test {
protected:
    std::string script(const std::string& name, const std::string& body) {
        return dir.writeScript(name, body);
    }

    // Starts the command line followed and serves the loop until it ended.
    std::optional<ProcessEnd> runToEnd(const std::string& commandLine,
                                       const StartOptions& options = {}) {
        // Stays empty both when the start fails and when the loop gives up waiting, so callers
        // assert has_value() before they look at the end.
        std::optional<ProcessEnd> end;
        if (!StartFollowedProcess(commandLine, 1, options,
                                  [&end](const ProcessEnd& e) { end = e; }))
            return std::nullopt;
        loop.runUntil([&] { return end.has_value(); });
        return end;
    }

    TempDir dir;
    PollWatch loop;
};

// In end, code is the exit status when signalled is false and the signal's number when it is true:
// "exit 23" expects {false, 23}, "kill -KILL $$" expects {true, SIGKILL}.
struct EndCase {
    const char* name;
    std::string body;
    ProcessEnd end;
};
void PrintTo(const EndCase& row, std::ostream* out) {
    *out << row.name;
}

class FollowedEndTest : public FollowedProcessTest,
                        public ::testing::WithParamInterface<EndCase> {};

TEST_P(FollowedEndTest, TellsHowTheProgramEndedAndReapsIt) {
    const auto end = runToEnd(script("job", GetParam().body));
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->signalled, GetParam().end.signalled);
    EXPECT_EQ(end->code, GetParam().end.code);
    // The loop is not served again after runToEnd, so the child must be reaped and its watch
    // dropped by the time the end has been told.
    EXPECT_TRUE(noChildOfOurs());
    EXPECT_EQ(loop.watchCount(), 0u);
    EXPECT_EQ(platform::FollowedProcessCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FollowedEndTest,
    ::testing::Values(EndCase{"ExitZero", "exit 0\n", {false, 0}},
                      EndCase{"ExitTwentyThree", "exit 23\n", {false, 23}},
                      EndCase{"KilledBySignal", "kill -KILL $$\n", {true, SIGKILL}},
                      EndCase{"TerminatedBySignal", "kill -TERM $$\nsleep 5\n", {true, SIGTERM}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FollowedProcessTest, ProgramIsOurChildInASessionOfItsOwnWithNoneOfOurFiles) {
    const int plain = open("/dev/null", O_RDONLY);
    // F_DUPFD gives a copy without close-on-exec, which an exec would pass on unless the launcher
    // sees to it. The high number keeps it apart from descriptors the shell opens itself.
    const int leaked = fcntl(plain, F_DUPFD, 57);
    close(plain);
    ASSERT_GE(leaked, 57);
    // Field 6 of /proc/PID/stat is the session id; with the output path kept as $1, the fields
    // move up by one and it becomes $7. This needs a script name without spaces, as the name is
    // field 2.
    const std::string probe =
        script("probe", "exec > \"$1\"\n"
                        "for f in /proc/$$/fd/*; do echo \"fd ${f##*/} $(readlink \"$f\")\"; done\n"
                        "set -- \"$1\" $(cat /proc/$$/stat)\n"
                        "echo \"sid $7\"\n"
                        "echo \"ppid $PPID\"\n");
    const auto end = runToEnd(probe + " " + dir.file("out"));
    close(leaked);
    ASSERT_TRUE(end.has_value());
    const std::string report = readFile(dir.file("out"));
    EXPECT_NE(report.find("fd 0 /dev/null\n"), std::string::npos) << report;
    // The space after the number keeps "fd 57" from matching a longer number such as 570.
    EXPECT_EQ(report.find("fd " + std::to_string(leaked) + " "), std::string::npos) << report;
    EXPECT_EQ(report.find("sid " + std::to_string(getsid(0)) + "\n"), std::string::npos) << report;
    EXPECT_NE(report.find("ppid " + std::to_string(getpid()) + "\n"), std::string::npos) << report;
}

TEST_F(FollowedProcessTest, EndOfAProgramThatLeftADaemonIsItsOwn) {
    // The daemon holds on to the job's stdout and stderr as daemons often do.
    const std::string job =
        script("job", "sleep 30 &\necho $! > \"$1.tmp\"; mv \"$1.tmp\" \"$1\"\nexit 4\n");
    const auto end = runToEnd(job + " " + dir.file("daemon"));
    const pid_t daemon = static_cast<pid_t>(std::stol(readFile(dir.file("daemon"))));
    // Killed before the assertions, as a failed ASSERT returns and would leave the sleep running.
    kill(daemon, SIGKILL);
    ASSERT_TRUE(end.has_value());
    EXPECT_FALSE(end->signalled);
    EXPECT_EQ(end->code, 4);
    EXPECT_TRUE(noChildOfOurs()) << "the daemon is not ours to wait for";
}

TEST_F(FollowedProcessTest, ManyStartsLeaveNoZombieAndNoDescriptor) {
    const std::string quiet = script("quiet", "exit 0\n");
    const std::string chatty = script("chatty", "echo run\n");
    const int before = openDescriptorCount();
    int ended = 0;
    for (int i = 0; i < 200; ++i) {
        // Every other run keeps its output, so that its pipe and file must go too.
        StartOptions options;
        if (i % 2 == 0)
            options.outputFile = dir.file("out" + std::to_string(i));
        ASSERT_TRUE(StartFollowedProcess(i % 2 == 0 ? chatty : quiet, 1, options,
                                         [&ended](const ProcessEnd&) { ++ended; }));
    }
    // Both conditions are needed: a program's end can be told while its output pipe is still being
    // watched.
    EXPECT_TRUE(loop.runUntil([&] { return ended == 200 && loop.watchCount() == 0; },
                              std::chrono::seconds(60)));
    // Even runs are the chatty ones, so 198 is the last of the 200 to keep output.
    EXPECT_EQ(readFile(dir.file("out198")), "run\n");
    EXPECT_TRUE(noChildOfOurs());
    EXPECT_EQ(openDescriptorCount(), before);
    EXPECT_EQ(loop.watchCount(), 0u);
}

TEST_F(FollowedProcessTest, FailedStartTellsWhyAndLeavesNothing) {
    const int before = openDescriptorCount();
    StartOptions options;
    options.outputFile = dir.file("output.txt");
    bool told = false;
    // Cleared so that the ENOENT below can only come from this start.
    errno = 0;
    EXPECT_FALSE(StartFollowedProcess(dir.file("missing"), 1, options,
                                      [&told](const ProcessEnd&) { told = true; }));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(told);
    EXPECT_FALSE(std::filesystem::exists(options.outputFile));
    EXPECT_TRUE(noChildOfOurs());
    EXPECT_EQ(openDescriptorCount(), before);
}

TEST_F(FollowedProcessTest, KeptOutputHoldsStdoutAndStderrAndIsCutAtTheCapWithANote) {
    StartOptions options;
    options.outputFile = dir.file("big.txt");
    options.outputCap = std::size_t{1} << 20;
    options.cutNote = "\n[cut]\n";
    // Three times the cap: the program must not block on the pipe once the cap is reached.
    const std::string job = script("job", "echo first\necho error >&2\n"
                                          "head -c 3145728 /dev/zero | tr '\\0' x\nexit 0\n");
    const int before = openDescriptorCount();
    const auto end = runToEnd(job, options);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->code, 0);
    // The output may still be on its way after the end; its pipe closes with the program.
    loop.runUntil([&] { return loop.watchCount() == 0; });
    const std::string kept = readFile(options.outputFile);
    // The note comes on top of the cap: 1048576 bytes kept plus 7 for the note make 1048583, out
    // of 3145740 written.
    ASSERT_EQ(kept.size(), options.outputCap + options.cutNote.size());
    EXPECT_EQ(kept.substr(0, 12), "first\nerror\n");
    EXPECT_EQ(kept.substr(options.outputCap), options.cutNote);
    EXPECT_EQ(std::filesystem::status(options.outputFile).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(openDescriptorCount(), before);

    // The same cap and note stay set, so this also shows that output below the cap gets no note.
    options.outputFile = dir.file("small.txt");
    ASSERT_TRUE(runToEnd(script("small", "echo all of it\n"), options).has_value());
    loop.runUntil([&] { return loop.watchCount() == 0; });
    EXPECT_EQ(readFile(options.outputFile), "all of it\n");
}

TEST_F(FollowedProcessTest, KeptOutputThatFindsNoRoomEndsWithANoteNotSilentlyShort) {
    // A file size limit stands in for a full disk: a write past it fails as one there does.
    constexpr rlim_t kRoom = 10000;
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // By default SIGXFSZ would kill this process at the limit; ignored, it lets the write fail
    // with an error instead.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction was {};
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &was), 0);
    rlimit limited = before;
    // Only the soft limit is lowered, so that it can be raised again without privileges.
    limited.rlim_cur = kRoom;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    StartOptions options;
    options.outputFile = dir.file("full.txt");
    options.noRoomNote = "\n[no room]\n";
    const auto end = runToEnd(script("job", "head -c 50000 /dev/zero | tr '\\0' x\n"), options);
    loop.runUntil([&] { return loop.watchCount() == 0; });
    // Limit and signal action are process-wide, so they are put back before an ASSERT can return
    // early.
    setrlimit(RLIMIT_FSIZE, &before);
    sigaction(SIGXFSZ, &was, nullptr);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->code, 0) << "the program never meets the full disk";
    const std::string kept = readFile(options.outputFile);
    // The note has to fit inside the limit too: its 11 bytes leave at most 9989 for output.
    EXPECT_LE(kept.size(), kRoom);
    ASSERT_TRUE(kept.ends_with(options.noRoomNote)) << kept.size() << " bytes";
    EXPECT_EQ(kept.find_first_not_of('x'), kept.size() - options.noRoomNote.size())
        << "what is kept is the output's start";
    EXPECT_GT(kept.size(), kRoom / 2);
}

// Polls for a file a program makes; bounded.
bool appears(const std::string& path) {
    // Up to 1000 waits of 10 ms, about ten seconds.
    for (int i = 0; i < 1000 && !std::filesystem::exists(path); ++i)
        usleep(10000);
    return std::filesystem::exists(path);
}

TEST_F(FollowedProcessTest, AProgramWithKeptOutputKeepsRunningAndKeptAfterWeExit) {
    const std::string gate = dir.file("gate");
    const std::string job = script("job", "echo before\n"
                                          "while [ ! -e \"$1\" ]; do sleep 0.01; done\n"
                                          "echo after\n"
                                          "echo ran > \"$1.tmp\"; mv \"$1.tmp\" \"$1.done\"\n");
    StartOptions options;
    options.outputFile = dir.file("output.txt");
    const pid_t us = fork();
    ASSERT_GE(us, 0);
    if (us == 0) {
        // A Ticklane that starts the job, reads its first line and exits as a program does.
        PollWatch childLoop;
        const bool started = StartFollowedProcess(job + " " + gate, 1, options, nullptr);
        childLoop.runUntil([&] { return readFile(options.outputFile) == "before\n"; });
        // std::exit does not destroy locals, so the child leaves the temporary folder to the
        // parent, and it never returns into the test runner.
        std::exit(started ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(us, &status, 0), us);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The gate opens only after the starter has been reaped, so "after" is written with the
    // starter gone.
    dir.write("gate", "");
    EXPECT_TRUE(appears(gate + ".done")) << "the program was killed by its closed output";
    // The kept file may lag behind the program's own ".done" file, hence a second bounded wait of
    // about five seconds.
    for (int i = 0; i < 500 && readFile(options.outputFile) != "before\nafter\n"; ++i)
        usleep(10000);
    EXPECT_EQ(readFile(options.outputFile), "before\nafter\n");
}

TEST(FollowedProcess, WithoutAWatchStartsDetachedAsBefore) {
    TempDir dir;
    const std::string out = dir.file("ran");
    bool told = false;
    ASSERT_TRUE(StartFollowedProcess("/bin/sh -c 'echo > " + out + "'", 1, {},
                                     [&told](const ProcessEnd&) { told = true; }));
    EXPECT_FALSE(told);
    // Unlike a followed program, a detached one is not left as a child for the caller to reap.
    EXPECT_TRUE(noChildOfOurs());
}

} // namespace
