// SPDX-License-Identifier: MIT
// A process killed at any moment while it saves a flag leaves the task file as it was
// before that save or as it is after it, byte for byte, and the temporary files of
// killed saves do not pile up.
#include "profile/IniFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kJobs = 1000;
constexpr int kKills = 1000;
constexpr int kFlagJob = 500;
constexpr const char* kFlagSection = "Job 500";

// A task file of kJobs jobs, with a comment, blank lines and spacing a save must keep; the
// flag of kFlagJob reads flag.
std::string taskFile(const std::string& flag) {
    std::string text = "; hand-written notes stay\n\n";
    for (int i = 1; i <= kJobs; ++i) {
        text += "[Job " + std::to_string(i) + "]\n";
        text += "CommandLine = /usr/bin/true --job " + std::to_string(i) + "\n";
        text += "WindowMode=1\nMonday=5:00:00 PM\nTuesday=\nWednesday=5:00 PM\nThursday=\n";
        text += "Friday=17:00\nSaturday=\nSunday=\n";
        text += "HasRunToday=" + (i == kFlagJob ? flag : std::string("False")) + "\n\n";
    }
    return text;
}

// The temporary files of writes to Ticklane.ini in folder.
std::vector<std::string> temporaries(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().filename().string().starts_with(".Ticklane.ini.ticklane-"))
            out.push_back(e.path().string());
    return out;
}

// Sets a file's times two minutes back, so that the next write or read takes it for the
// leftover of a write killed long ago.
void backdate(const std::string& path) {
    timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 120;
    times[1] = times[0];
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Loads the task file through the model, says so on ready, then flips the flag and saves
// it through the entry, as the tick does, until it is killed.
[[noreturn]] void flipForever(const std::string& path, int ready) {
    IniFile file;
    file.setName(path);
    IniItem& flag = file.Item(kFlagSection).Item("HasRunToday");
    (void)!write(ready, "r", 1);
    for (;;) {
        flag.Value = flag.Value == "True" ? "False" : "True";
        flag.Save();
    }
}

std::chrono::microseconds timeOneSave(const std::string& path) {
    IniFile file;
    file.setName(path);
    IniItem& flag = file.Item(kFlagSection).Item("HasRunToday");
    constexpr int kSaves = 20;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kSaves; ++i) {
        flag.Value = flag.Value == "True" ? "False" : "True";
        flag.Save();
    }
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start) /
           kSaves;
}

TEST(CrashSafety, saveKilledAtAnyMomentLeavesTheOldOrTheNewFile) {
    TempDir dir;
    const std::string path = dir.file("Ticklane.ini");
    const std::string off = taskFile("False");
    const std::string on = taskFile("True");
    dir.write("Ticklane.ini", off);
    // Kills land anywhere within two saves after the load, however fast this disk is.
    const auto save = timeOneSave(path);
    ASSERT_TRUE(readFile(path) == off || readFile(path) == on);

    std::mt19937 random(20261222);
    std::uniform_int_distribution<long> delay(0, 2 * save.count());
    int sawOff = 0;
    int sawOn = 0;
    int leftovers = 0;
    for (int round = 0; round < kKills; ++round) {
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeFds[0]);
            flipForever(path, pipeFds[1]);
        }
        close(pipeFds[1]);
        char ready = 0;
        const bool loaded = read(pipeFds[0], &ready, 1) == 1;
        close(pipeFds[0]);
        if (loaded)
            std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(loaded) << "the child ended before it loaded the file, round " << round;
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "round " << round;

        const std::string now = readFile(path);
        ASSERT_TRUE(now == off || now == on)
            << "round " << round << ": the file is neither version (" << now.size() << " bytes)";
        (now == off ? sawOff : sawOn)++;
        const auto left = temporaries(dir.path());
        // A killed save leaves at most its own; the one before it was removed by this
        // round's load, as it had been made stale.
        ASSERT_LE(left.size(), 1u) << "round " << round;
        leftovers += static_cast<int>(left.size());
        for (const std::string& t : left)
            backdate(t);
    }
    EXPECT_GT(sawOff, 0);
    EXPECT_GT(sawOn, 0);
    RecordProperty("killedMidWrite", leftovers);
    std::printf("%d kills: %d left the old flag, %d the new one, %d a temporary file\n", kKills,
                sawOff, sawOn, leftovers);

    // The next read removes the last stale leftover.
    IniFile after;
    after.setName(path);
    EXPECT_EQ(after.Count(), kJobs);
    EXPECT_TRUE(temporaries(dir.path()).empty());
}

} // namespace
