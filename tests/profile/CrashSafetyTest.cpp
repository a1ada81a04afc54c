// SPDX-License-Identifier: MIT
// A process killed at any moment while it saves a flag leaves the task file as it was
// before that save or as it is after it, byte for byte, or, for a file rewritten in place,
// torn with the old bytes whole in a copy beside it; and the temporary files of killed
// saves do not pile up.
#include "profile/IniFile.h"
#include "profile/PrivateProfile.h"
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

// The temporary files of writes to Ticklane.ini in folder (the copies of old bytes apart).
std::vector<std::string> temporaries(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.starts_with(".Ticklane.ini.ticklane-") &&
            !name.starts_with(".Ticklane.ini.ticklane-old-"))
            out.push_back(e.path().string());
    }
    return out;
}

// Puts bytes back into the file itself, keeping its every name, as a user recovering
// from a copy does.
void restoreInPlace(const std::string& path, const std::string& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
}

// Loads the task file through the model, says so on ready, then flips the flag and saves
// it through the entry, as the tick does, until it is killed.
[[noreturn]] void flipForever(const std::string& path, int ready) {
    platform::ResetProfileCache(); // a new start of the program: nothing seen yet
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

// Replaced by a rename, or, with a second name that the rename would cut off, rewritten in
// place.
class CrashSafety : public ::testing::TestWithParam<bool> {};

TEST_P(CrashSafety, saveKilledAtAnyMomentLeavesTheOldOrTheNewFile) {
    const bool inPlace = GetParam();
    TempDir dir;
    const std::string path = dir.file("Ticklane.ini");
    const std::string off = taskFile("False");
    const std::string on = taskFile("True");
    dir.write("Ticklane.ini", off);
    const std::string otherName = dir.file("linked.ini");
    if (inPlace) {
        ASSERT_EQ(link(path.c_str(), otherName.c_str()), 0);
    }
    // Kills land anywhere within two saves after the load, however fast this disk is.
    const auto save = timeOneSave(path);
    ASSERT_TRUE(readFile(path) == off || readFile(path) == on);

    std::mt19937 random(20261222);
    std::uniform_int_distribution<long> delay(0, 2 * save.count());
    int sawOff = 0;
    int sawOn = 0;
    int sawTorn = 0;
    int leftovers = 0;
    int copies = 0;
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
        const auto left = platform::InterruptedWriteCopiesOf(path);
        ASSERT_LE(left.size(), 1u) << "round " << round << ": copies pile up";
        std::string copy;
        if (!left.empty()) {
            copy = readFile(left.front());
            ASSERT_TRUE(copy == off || copy == on)
                << "round " << round << ": the copy is neither version (" << copy.size()
                << " bytes)";
        }
        if (now == off || now == on) {
            (now == off ? sawOff : sawOn)++;
        } else {
            ASSERT_TRUE(inPlace) << "round " << round << ": the file is neither version ("
                                 << now.size() << " bytes)";
            ASSERT_FALSE(left.empty()) << "round " << round << ": torn, and no copy of the old";
            ++sawTorn;
            restoreInPlace(path, copy);
        }
        if (inPlace) {
            struct stat a, b;
            ASSERT_EQ(stat(path.c_str(), &a), 0);
            ASSERT_EQ(stat(otherName.c_str(), &b), 0);
            ASSERT_EQ(a.st_ino, b.st_ino) << "round " << round << ": the names came apart";
        }
        // The user, told of the copy, removes it once the file is right.
        for (const std::string& c : left)
            std::filesystem::remove(c);
        copies += static_cast<int>(left.size());
        const auto temps = temporaries(dir.path());
        // A killed save leaves at most its own; the one before it was removed by this
        // round's load, as it had been made stale.
        ASSERT_LE(temps.size(), 1u) << "round " << round;
        leftovers += static_cast<int>(temps.size());
        for (const std::string& t : temps)
            backdate(t);
    }
    EXPECT_GT(sawOff, 0);
    EXPECT_GT(sawOn, 0);
    RecordProperty("killedMidWrite", leftovers);
    std::printf("%d kills (%s): %d left the old flag, %d the new one, %d a torn file with its "
                "copy; %d a copy, %d a temporary file\n",
                kKills, inPlace ? "in place" : "by rename", sawOff, sawOn, sawTorn, copies,
                leftovers);

    // The next read removes the last stale leftover.
    IniFile after;
    after.setName(path);
    EXPECT_EQ(after.Count(), kJobs);
    EXPECT_TRUE(temporaries(dir.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Paths, CrashSafety, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "inPlace" : "byRename"; });

} // namespace
