// SPDX-License-Identifier: MIT
// Every way a save can meet a disk that will not take it: each write through the
// operations and through the model fails with the system's error code, and the task file
// stays byte for byte with no temporary file left beside it.
#include "profile/ErrorValue.h"
#include "profile/IniFile.h"
#include "profile/PrivateProfile.h"
#include "tests/support/ForkedCheck.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Some 40 kB: it fits a 64 kB file system once, but not beside its own new copy.
std::string taskFile() {
    std::string text = "; kept as written\r\n";
    for (int i = 1; i <= 400; ++i)
        text += "[Job " + std::to_string(i) +
                "]\r\nCommandLine=/usr/bin/true --a-fairly-long-argument " + std::to_string(i) +
                "\r\nMonday=5:00 PM\r\nHasRunToday=False\r\n\r\n";
    return text;
}

std::string errorName(int code) {
    return code == 0 ? "0" : std::to_string(code) + " (" + strerrorname_np(code) + ")";
}

// Tries each kind of write on path: the two operations, an entry's save and the whole
// file's save. Returns what each failed with and whether the folder is as it was.
std::string attemptWrites(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const bool existed = std::filesystem::exists(path);
    const std::string before = readFile(path);
    std::string out;
    platform::ResetProfileCache();
    const bool stringWritten =
        platform::WritePrivateProfileStringA("Job 1", "HasRunToday", "True", path);
    out += "string " + (stringWritten ? "written" : errorName(platform::GetLastError()));
    const bool sectionWritten =
        platform::WritePrivateProfileSectionA("Job 1", "HasRunToday=True\0", path);
    out += ", section " + (sectionWritten ? "written" : errorName(platform::GetLastError()));

    IniFile file;
    file.setName(path);
    IniItem& flag = file.Add("Job 1").Add("HasRunToday", "True");
    out += ", item " + (flag.Save() ? "written" : errorName(platform::GetLastError()));
    try {
        file.Save();
        out += ", file written";
    } catch (const ErrorValue& e) {
        out += ", file " + errorName(e.number());
    }

    const bool same = existed ? readFile(path) == before : !std::filesystem::exists(path);
    out += same ? "; file as it was" : "; file changed";
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.path().filename().string().find(".ticklane-") != std::string::npos)
            out += "; temporary file left";
    return out;
}

std::string expected(int code) {
    const std::string e = errorName(code);
    return "string " + e + ", section " + e + ", item " + e + ", file " + e + "; file as it was";
}

// A file system of its own for the check, in a mount namespace of the child's own, so
// that nothing outside the child sees it. Needs root (CAP_SYS_ADMIN).
bool mountSmallTmpfs(const std::string& at, unsigned long flags = 0) {
    return unshare(CLONE_NEWNS) == 0 &&
           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("ticklane-test", at.c_str(), "tmpfs", flags, "size=64k,mode=0755") == 0;
}

constexpr const char* kNoMount =
    "may not mount a tmpfs in a mount namespace of its own (needs root with CAP_SYS_ADMIN, "
    "and a kernel and sandbox that allow unshare(CLONE_NEWNS))";

class DiskFault : public ::testing::Test {
protected:
    TempDir dir;
};

TEST_F(DiskFault, fullFileSystemFailsWithEnospc) {
    const std::string folder = dir.file("small");
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/Ticklane.ini";
    const auto result = inForkedChild(
        [&] {
            if (!mountSmallTmpfs(folder))
                return false;
            dir.write("small/Ticklane.ini", taskFile());
            return readFile(path) == taskFile();
        },
        [&] { return attemptWrites(path); });
    if (!result)
        GTEST_SKIP() << kNoMount;
    EXPECT_EQ(*result, expected(ENOSPC));
}

TEST_F(DiskFault, fullFileSystemFailsARewriteInPlaceWithEnospc) {
    // A second name makes every write rewrite the file in place, after a copy of it.
    const std::string folder = dir.file("small");
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/Ticklane.ini";
    const std::string other = folder + "/linked.ini";
    const auto result = inForkedChild(
        [&] {
            if (!mountSmallTmpfs(folder))
                return false;
            dir.write("small/Ticklane.ini", taskFile());
            return readFile(path) == taskFile() && link(path.c_str(), other.c_str()) == 0;
        },
        [&] {
            const std::string tried = attemptWrites(path);
            return tried + (readFile(other) == taskFile() ? "" : "; other name changed");
        });
    if (!result)
        GTEST_SKIP() << kNoMount;
    EXPECT_EQ(*result, expected(ENOSPC));
}

TEST_F(DiskFault, readOnlyFileSystemFailsWithErofs) {
    const std::string folder = dir.file("mounted");
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/Ticklane.ini";
    const auto result = inForkedChild(
        [&] {
            if (!mountSmallTmpfs(folder))
                return false;
            dir.write("mounted/Ticklane.ini", "[Job 1]\nHasRunToday=False\n");
            return mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
        },
        [&] { return attemptWrites(path); });
    if (!result)
        GTEST_SKIP() << kNoMount;
    EXPECT_EQ(*result, expected(EROFS));
}

TEST_F(DiskFault, readOnlyFolderFailsWithEacces) {
    // The file itself may be written by anyone: only the folder refuses the new copy.
    const std::string folder = dir.file("locked");
    std::filesystem::create_directory(folder);
    const std::string path = dir.write("locked/Ticklane.ini", taskFile());
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    const auto result = asUnprivilegedUser([&] { return attemptWrites(path); });
    if (!result)
        GTEST_SKIP() << kNoUnprivilegedUser;
    EXPECT_EQ(*result, expected(EACCES));
    EXPECT_EQ(readFile(path), taskFile());
}

TEST_F(DiskFault, readOnlyFileFailsWithEaccesEvenForRoot) {
    const std::string path = dir.write("Ticklane.ini", taskFile());
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(attemptWrites(path), expected(EACCES));
}

TEST_F(DiskFault, missingFolderFailsWithEnoent) {
    EXPECT_EQ(attemptWrites(dir.file("gone/Ticklane.ini")), expected(ENOENT));
}

} // namespace
