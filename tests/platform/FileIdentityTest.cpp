// SPDX-License-Identifier: MIT
// A write of a file that must exist makes none, and a rewrite keeps what the file is: its
// names, owner, group, mode and extended attributes, whoever writes it.
#include "profile/PrivateProfile.h"
#include "tests/support/ForkedCheck.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

using namespace std::string_literals;
using platform::MissingFile;

namespace {

constexpr const char* kOld = "; mine\n[A]\nK=1\n\n[B]\nK=2\n";
constexpr const char* kNew = "; mine\n[A]\nK=new\n\n[B]\nK=2\n";

std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

class FileIdentity : public ::testing::Test {
protected:
    void SetUp() override { platform::ResetProfileCache(); }
    TempDir dir;
};

// ---- A file that must exist -------------------------------------------------------------

enum class Write { Key, Section, Batch };

struct MissingCase {
    const char* name;
    bool viaDanglingLink; // else the name itself is missing
    Write write;
};
void PrintTo(const MissingCase& row, std::ostream* out) {
    *out << row.name;
}

class MustExist : public FileIdentity, public ::testing::WithParamInterface<MissingCase> {
protected:
    bool write(const std::string& path, MissingFile missing) {
        switch (GetParam().write) {
        case Write::Key:
            return platform::WritePrivateProfileStringA("A", "HasRunToday", "True", path, missing);
        case Write::Section:
            return platform::WritePrivateProfileSectionA("A", "HasRunToday=True\0"s.c_str(), path,
                                                         missing);
        case Write::Batch: {
            platform::ProfileWriteBatch batch(path, missing);
            if (!platform::WritePrivateProfileStringA("A", "HasRunToday", "True", path))
                return false;
            return batch.commit();
        }
        }
        return false;
    }
};

TEST_P(MustExist, missingFileFailsWithEnoentAndNothingIsMade) {
    const std::string path = dir.file("Ticklane.ini");
    const std::string target = dir.file("gone/Ticklane.ini");
    if (GetParam().viaDanglingLink) {
        std::filesystem::create_directory(dir.file("gone"));
        ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    }
    const auto before = folderEntries(dir.path());
    EXPECT_FALSE(write(path, MissingFile::Fail));
    EXPECT_EQ(platform::GetLastError(), ENOENT);
    EXPECT_EQ(folderEntries(dir.path()), before);
    if (GetParam().viaDanglingLink) {
        EXPECT_TRUE(std::filesystem::is_symlink(path));
        EXPECT_FALSE(std::filesystem::exists(target));
        // Nor does a write that may create a file put one in the link's place.
        EXPECT_FALSE(write(path, MissingFile::Create));
        EXPECT_EQ(platform::GetLastError(), ENOENT);
        EXPECT_TRUE(std::filesystem::is_symlink(path));
    } else {
        // The run log's kind of file is still made.
        EXPECT_TRUE(write(path, MissingFile::Create));
        EXPECT_EQ(readFile(path), "[A]\nHasRunToday=True\n");
    }
}

TEST_P(MustExist, fileMovedAwayAfterItWasReadIsNotMadeAgain) {
    // The image of the file is held from a read, as the tick holds the jobs.
    const std::string path = dir.write("Ticklane.ini", kOld);
    ASSERT_TRUE(platform::WritePrivateProfileStringA("A", "K", "1", path, MissingFile::Fail));
    ASSERT_EQ(rename(path.c_str(), dir.file("Ticklane.ini.away").c_str()), 0);
    EXPECT_FALSE(write(path, MissingFile::Fail));
    EXPECT_EQ(platform::GetLastError(), ENOENT);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(readFile(dir.file("Ticklane.ini.away")), kOld);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, MustExist,
    ::testing::Values(MissingCase{"keyOfMissingFile", false, Write::Key},
                      MissingCase{"sectionOfMissingFile", false, Write::Section},
                      MissingCase{"batchOfMissingFile", false, Write::Batch},
                      MissingCase{"keyThroughDanglingLink", true, Write::Key},
                      MissingCase{"sectionThroughDanglingLink", true, Write::Section},
                      MissingCase{"batchThroughDanglingLink", true, Write::Batch}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- What a rewrite keeps ----------------------------------------------------------------

// Sets an xattr on path; the reason to skip when the file system refuses it, else empty.
std::string setXattr(const std::string& path, const std::string& name, const std::string& value) {
    if (setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0)
        return {};
    return "the file system refuses the attribute " + name + ": " + std::strerror(errno);
}

std::optional<std::string> xattr(const std::string& path, const std::string& name) {
    std::string value(4096, '\0');
    const ssize_t n = getxattr(path.c_str(), name.c_str(), value.data(), value.size());
    if (n < 0)
        return std::nullopt;
    value.resize(static_cast<std::size_t>(n));
    return value;
}

// The POSIX ACL user::rw-,user:nobody:rw-,group::---,mask::rw-,other::--- as the kernel
// stores it in system.posix_acl_access (version 2, then tag, permissions, id per entry).
std::string aclNobodyReadWrite() {
    std::string acl;
    const auto put = [&acl](auto value) {
        acl.append(reinterpret_cast<const char*>(&value), sizeof value);
    };
    put(std::uint32_t{2});
    const auto entry = [&](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
        put(tag);
        put(perm);
        put(id);
    };
    constexpr std::uint32_t kNoId = 0xffffffffu;
    entry(0x01, 6, kNoId); // user::rw-
    entry(0x02, 6, 65534); // user:nobody:rw-
    entry(0x04, 0, kNoId); // group::---
    entry(0x10, 6, kNoId); // mask::rw-
    entry(0x20, 0, kNoId); // other::---
    return acl;
}

struct Writer {
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups;
};

struct IdentityCase {
    const char* name;
    uid_t owner;
    gid_t group;
    mode_t mode;
    const char* xattrName;        // set on the file before the write, nullptr for none
    bool hardLink;                // a second name, b.ini, for the file
    std::optional<Writer> writer; // nullopt: this process (root in CI)
    bool inPlace;                 // the inode must stay: the rename could not keep it all
};
void PrintTo(const IdentityCase& row, std::ostream* out) {
    *out << row.name;
}

class Rewrite : public FileIdentity, public ::testing::WithParamInterface<IdentityCase> {};

// Writes one key of path as the writer, in a child that has become that user.
std::string writeAs(const std::optional<Writer>& writer, const std::string& path) {
    const auto write = [&path] {
        platform::ResetProfileCache();
        const bool ok =
            platform::WritePrivateProfileStringA("A", "K", "new", path, MissingFile::Fail);
        return ok ? "written"s : "failed: "s + std::strerror(platform::GetLastError());
    };
    if (!writer)
        return write();
    const auto result = inForkedChild(
        [&] {
            return setgroups(writer->groups.size(), writer->groups.data()) == 0 &&
                   setgid(writer->gid) == 0 && setuid(writer->uid) == 0;
        },
        write);
    return result.value_or("the child could not become the writer");
}

TEST_P(Rewrite, keepsWhatTheFileIs) {
    const IdentityCase& row = GetParam();
    if (geteuid() != 0)
        GTEST_SKIP() << "giving the file another owner and writing as another user needs root";
    // Any writer may make its temporary and copy in the folder.
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    const std::string path = dir.write("a.ini", kOld);
    ASSERT_EQ(chown(path.c_str(), row.owner, row.group), 0);
    ASSERT_EQ(chmod(path.c_str(), row.mode), 0);
    std::string xattrValue;
    if (row.xattrName) {
        xattrValue = std::string(row.xattrName) == "system.posix_acl_access"
                         ? aclNobodyReadWrite()
                         : "kept by every write";
        if (const std::string why = setXattr(path, row.xattrName, xattrValue); !why.empty()) {
            GTEST_SKIP() << why;
        }
    }
    const std::string other = dir.file("b.ini");
    if (row.hardLink) {
        ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
    }
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);

    EXPECT_EQ(writeAs(row.writer, path), "written");

    EXPECT_EQ(readFile(path), kNew);
    struct stat after;
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    EXPECT_EQ(after.st_nlink, before.st_nlink);
    EXPECT_EQ(after.st_ino == before.st_ino, row.inPlace)
        << (row.inPlace ? "replaced by a rename" : "rewritten in place");
    if (row.xattrName) {
        EXPECT_EQ(xattr(path, row.xattrName), xattrValue);
    }
    if (row.hardLink) {
        EXPECT_EQ(readFile(other), kNew);
    }
    std::vector<std::string> names{"a.ini"};
    if (row.hardLink)
        names.push_back("b.ini");
    EXPECT_EQ(folderEntries(dir.path()), names) << "a temporary or a copy was left";
}

constexpr mode_t kShared = 0664;
const Writer kGroupMember{1800, 1700, {1700}};

INSTANTIATE_TEST_SUITE_P(
    Cases, Rewrite,
    ::testing::Values(
        IdentityCase{"aclOnPrivateFile", 0, 0, 0600, "system.posix_acl_access", false, std::nullopt,
                     false},
        IdentityCase{"userXattr", 0, 0, 0644, "user.note", false, std::nullopt, false},
        IdentityCase{"hardLink", 0, 0, 0644, nullptr, true, std::nullopt, true},
        IdentityCase{"otherOwnerWrittenByRoot", 1600, 1700, kShared, nullptr, false, std::nullopt,
                     false},
        IdentityCase{"otherOwnerWrittenByGroupMember", 1600, 1700, kShared, nullptr, false,
                     kGroupMember, true},
        IdentityCase{"groupTheWriterIsNotIn", 1800, 1900, 0644, nullptr, false, kGroupMember, true},
        IdentityCase{"xattrOfOtherOwnerWrittenByGroupMember", 1600, 1700, kShared, "user.note",
                     false, kGroupMember, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileIdentity, rewriteInPlaceThatFailsMidwayPutsTheOldBytesBack) {
    // A second name makes the write go in place; a file size limit stops it part of the way.
    const std::string path = dir.write("a.ini", kOld);
    const std::string other = dir.file("b.ini");
    ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
    const std::string big(8192, 'x');
    const auto result = inForkedChild(
        [] {
            const rlimit limit{4096, 4096};
            return signal(SIGXFSZ, SIG_IGN) != SIG_ERR && setrlimit(RLIMIT_FSIZE, &limit) == 0;
        },
        [&] {
            platform::ResetProfileCache();
            const bool ok = platform::WritePrivateProfileSectionA("A", ("K=" + big + '\0').c_str(),
                                                                  path, MissingFile::Fail);
            return ok ? "written"s : std::string(strerrorname_np(platform::GetLastError()));
        });
    ASSERT_TRUE(result) << "could not limit the file size";
    EXPECT_EQ(*result, "EFBIG");
    EXPECT_EQ(readFile(path), kOld);
    EXPECT_EQ(readFile(other), kOld);
    EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"a.ini", "b.ini"}));
}

// ---- A copy left by an interrupted rewrite in place ----------------------------------------

TEST_F(FileIdentity, copyThatMayHoldTheOnlyGoodTextStaysAndIsNamed) {
    const std::string path = dir.write("Ticklane.ini", kNew);
    // Left by writes killed between the copy and its removal: one of the old text, one of
    // the text the file holds, and one of that text still being written.
    const std::string old = dir.write(".Ticklane.ini.ticklane-old-abc123", kOld);
    const std::string same = dir.write(".Ticklane.ini.ticklane-old-def456", kNew);
    const std::string fresh = dir.write(".Ticklane.ini.ticklane-old-ghi789", kNew);
    backdate(old);
    backdate(same);
    EXPECT_EQ(platform::InterruptedWriteCopiesOf(path),
              (std::vector<std::string>{old, same, fresh}));

    // A read and a write sweep only the stale copy that hides nothing.
    char buffer[256];
    EXPECT_GT(platform::GetPrivateProfileSectionNamesA(buffer, sizeof buffer, path), 0u);
    ASSERT_TRUE(platform::WritePrivateProfileStringA("A", "K", "newer", path));
    EXPECT_EQ(platform::InterruptedWriteCopiesOf(path), (std::vector<std::string>{old, fresh}));
    EXPECT_EQ(readFile(old), kOld);
}

} // namespace

// ---- A file's bytes in memory -----------------------------------------------------------

// The image of a file is kept while the file is in use: the read that finds its end must
// not have doubled the room it holds.
TEST_F(FileIdentity, readHoldsTheFileInRoomOfItsSize) {
    const std::string bytes(300000, 'x');
    const std::string path = dir.write("Big.ini", bytes);
    std::string read;
    platform::FileIdentity id;
    timespec takenAt{};
    ASSERT_EQ(platform::ReadRegularFile(path, read, id, takenAt), platform::FileRead::Ok);
    EXPECT_EQ(read, bytes);
    EXPECT_LE(read.capacity(), bytes.size() + 4096);
}
