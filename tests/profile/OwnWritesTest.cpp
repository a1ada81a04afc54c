// SPDX-License-Identifier: MIT
// Telling the file versions our own writes made from those another program made.
#include "profile/PrivateProfile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

platform::FileIdentity identity(const std::string& path) {
    const auto found = platform::FileIdentityOf(path);
    EXPECT_TRUE(found.has_value()) << path;
    return found.value_or(platform::FileIdentity{});
}

bool setFlag(const std::string& path, const char* value) {
    return platform::WritePrivateProfileStringA("Backup", "HasRunToday", value, path);
}

class OwnWrites : public ::testing::Test {
protected:
    void SetUp() override { platform::ResetProfileCache(); }
    TempDir dir;
    std::string path = dir.write("Ticklane.ini", "[Backup]\nHasRunToday=False\n");
};

TEST_F(OwnWrites, aRunOfOurWritesLeadsFromEveryVersionOnTheWay) {
    const auto loaded = identity(path);
    ASSERT_TRUE(setFlag(path, "True"));
    const auto first = identity(path);
    ASSERT_TRUE(setFlag(path, "False"));
    const auto second = identity(path);
    EXPECT_FALSE(first == loaded); // a new file each write
    EXPECT_TRUE(platform::OnlyOwnWritesBetween(path, loaded, second));
    EXPECT_TRUE(platform::OnlyOwnWritesBetween(path, first, second));
    EXPECT_TRUE(platform::OnlyOwnWritesBetween(path, second, second));
}

TEST_F(OwnWrites, ourRewritesInPlaceAreOursToo) {
    // A second name keeps the file's inode over our writes; its size and time tell them.
    std::filesystem::create_hard_link(path, dir.file("linked.ini"));
    const auto loaded = identity(path);
    ASSERT_TRUE(setFlag(path, "True"));
    ASSERT_TRUE(setFlag(path, "False"));
    const auto second = identity(path);
    EXPECT_EQ(second.inode, loaded.inode);
    EXPECT_TRUE(platform::OnlyOwnWritesBetween(path, loaded, second));
}

TEST_F(OwnWrites, aChangeByAnotherProgramOnTheWayIsNeverOurs) {
    const auto loaded = identity(path);
    ASSERT_TRUE(setFlag(path, "True"));
    const auto ours = identity(path);
    // Another program saves by a rename, then we write a flag over its version.
    const std::string fresh = dir.write("new.ini", "[Backup]\nHasRunToday=True\n[Added]\n");
    std::filesystem::rename(fresh, path);
    backdate(path); // settled: a write would wait for one made just now
    const auto theirs = identity(path);
    EXPECT_FALSE(platform::OnlyOwnWritesBetween(path, ours, theirs));
    ASSERT_TRUE(setFlag(path, "False"));
    const auto after = identity(path);
    EXPECT_FALSE(platform::OnlyOwnWritesBetween(path, loaded, after));
    EXPECT_FALSE(platform::OnlyOwnWritesBetween(path, ours, after));
    EXPECT_TRUE(platform::OnlyOwnWritesBetween(path, theirs, after));
    // A write in place by another program after ours.
    dir.write("Ticklane.ini", "[Backup]\nHasRunToday=False\nMonday=5:00 PM\n");
    EXPECT_FALSE(platform::OnlyOwnWritesBetween(path, after, identity(path)));
}

TEST_F(OwnWrites, aFileWeMadeAnewLeadsFromNoFile) {
    std::filesystem::remove(path);
    ASSERT_TRUE(setFlag(path, "True"));
    EXPECT_TRUE(platform::OnlyOwnWritesBetween(path, platform::FileIdentity{}, identity(path)));
    std::filesystem::remove(path);
    dir.write("Ticklane.ini", "[Backup]\nHasRunToday=True\n");
    EXPECT_FALSE(platform::OnlyOwnWritesBetween(path, platform::FileIdentity{}, identity(path)));
}

} // namespace
