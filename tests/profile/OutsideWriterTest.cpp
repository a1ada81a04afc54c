// SPDX-License-Identifier: MIT
// Another program writes the file while one of our writes is under way: its change is never
// lost. The moment comes through the seam just before the new file is put in place, as when
// a sync tool renames its version over the file while our fsync waits on a busy disk.
#include "profile/PrivateProfile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <unistd.h>

namespace {

const std::string kLoaded = "[Backup]\nHasRunToday=False\n[Mail]\nHasRunToday=False\n";
// Their version: one job more.
const std::string kTheirs = kLoaded + "[Added]\nCommandLine=/usr/bin/added\n";

// What the other program does at that moment.
enum class Their {
    RenameSettled,  // renames its version over the file, its time kept from long ago
    RenameJustNow,  // renames its version over the file, made just now
    RenameWithout,  // renames over a version without the job (settled)
    RewriteSettled, // rewrites the file in place, the same inode (its time set back)
    Remove,         // removes the file
};

struct OutsideCase {
    const char* name;
    Their their;
    bool written;
    int error;         // when not written
    std::string after; // the file's text at the end; empty: no file
};

void PrintTo(const OutsideCase& c, std::ostream* os) {
    *os << c.name;
}

class OutsideWriter : public ::testing::TestWithParam<OutsideCase> {
protected:
    void SetUp() override {
        platform::ResetProfileCache();
        backdate(path);
        char names[64];
        ASSERT_GT(platform::GetPrivateProfileSectionNamesA(names, sizeof names, path), 0u);
    }
    void TearDown() override { platform::SetBeforeExchangeHook(nullptr); }

    // Acts as the other program at the first replacement, once.
    void actDuringTheWrite(Their their) {
        platform::SetBeforeExchangeHook([this, their, acted = false](const std::string&) mutable {
            if (acted)
                return;
            acted = true;
            act(their);
        });
    }

    void act(Their their) const {
        switch (their) {
        case Their::RenameSettled:
        case Their::RenameJustNow:
        case Their::RenameWithout: {
            const std::string saved =
                dir.write("saved.tmp", their == Their::RenameWithout ? "[Mail]\n" : kTheirs);
            if (their != Their::RenameJustNow)
                backdate(saved);
            std::filesystem::rename(saved, path);
            break;
        }
        case Their::RewriteSettled: {
            const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, kTheirs.data(), kTheirs.size()),
                      static_cast<ssize_t>(kTheirs.size()));
            ::close(fd);
            backdate(path);
            break;
        }
        case Their::Remove:
            std::filesystem::remove(path);
            break;
        }
    }

    TempDir dir;
    std::string path = dir.write("Ticklane.ini", kLoaded);
};

const std::string kTheirsFlagged =
    "[Backup]\nHasRunToday=True\n[Mail]\nHasRunToday=False\n[Added]\nCommandLine=/usr/bin/added\n";

// A flag write: their version gets the one key, or is left as it is when that cannot be.
TEST_P(OutsideWriter, aFlagWriteKeepsTheirChange) {
    const OutsideCase& c = GetParam();
    actDuringTheWrite(c.their);
    const bool written = platform::WritePrivateProfileStringA("Backup", "HasRunToday", "True", path,
                                                              platform::MissingFile::Fail);
    EXPECT_EQ(written, c.written);
    if (!c.written) {
        EXPECT_EQ(platform::GetLastError(), c.error);
    }
    EXPECT_EQ(readFile(path), c.after);
    EXPECT_EQ(std::filesystem::exists(path), !c.after.empty()) << "a file made in its place";
    // Nothing of ours is left beside it, and theirs is nowhere but in its place.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              c.after.empty() ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    , OutsideWriter,
    ::testing::Values(
        OutsideCase{"renamedOverGetsTheKey", Their::RenameSettled, true, 0, kTheirsFlagged},
        // Its writer may not be done: the flag waits for a later write.
        OutsideCase{"renamedOverJustNowIsLeftAsItIs", Their::RenameJustNow, false, EAGAIN, kTheirs},
        // The key alone would make the job again as a stub.
        OutsideCase{"renamedOverWithoutTheJobIsLeftAsItIs", Their::RenameWithout, false, ESTALE,
                    "[Mail]\n"},
        OutsideCase{"rewrittenInPlaceGetsTheKey", Their::RewriteSettled, true, 0, kTheirsFlagged},
        OutsideCase{"removedIsNotMadeAgain", Their::Remove, false, ENOENT, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The editor's rename is two writes into one held image: both are made again to their
// version, which keeps its new job.
TEST_F(OutsideWriter, aBatchIsMadeAgainOnTheirVersion) {
    actDuringTheWrite(Their::RenameSettled);
    platform::ProfileWriteBatch batch(path, platform::MissingFile::Fail);
    ASSERT_TRUE(platform::WritePrivateProfileSectionA("Backup", nullptr, path));
    ASSERT_TRUE(platform::WritePrivateProfileSectionA("Backup2", "HasRunToday=True\0", path));
    ASSERT_TRUE(batch.commit());
    EXPECT_EQ(readFile(path), "[Mail]\nHasRunToday=False\n[Added]\nCommandLine=/usr/bin/added\n"
                              "[Backup2]\nHasRunToday=True\n");
}

// A file of more than one name is rewritten in place: a writer in place meanwhile is seen
// before it is touched.
TEST_F(OutsideWriter, aRewriteInPlaceKeepsTheirChange) {
    std::filesystem::create_hard_link(path, dir.file("linked.ini"));
    actDuringTheWrite(Their::RewriteSettled);
    ASSERT_TRUE(platform::WritePrivateProfileStringA("Backup", "HasRunToday", "True", path));
    EXPECT_EQ(readFile(path), kTheirsFlagged);
    EXPECT_EQ(readFile(dir.file("linked.ini")), kTheirsFlagged);
}

} // namespace
