// SPDX-License-Identifier: MIT
#include "platform/ProcessLauncher.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace {

using platform::FindProgram;

// One row drives one lookup: an empty found means the lookup must fail, and only then is error
// compared, so rows that succeed carry 0 there.
struct LookupCase {
    const char* name;
    std::string program; // "{a}" and "{b}" stand for the two PATH folders
    std::string found;   // empty when the lookup fails
    int error;           // errno after a failed lookup
};
void PrintTo(const LookupCase& row, std::ostream* out) {
    *out << row.name;
}

// PATH is two folders: a holds "tool" and "only" that cannot run and a folder "dir";
// b holds an executable "tool".
class FindProgramTest : public testing::TestWithParam<LookupCase> {
protected:
    FindProgramTest() {
        std::filesystem::create_directories(folder.file("a/dir"));
        std::filesystem::create_directory(folder.file("b"));
        folder.write("a/tool", "#!/bin/sh\n");
        folder.write("a/only", "#!/bin/sh\n");
        // Only b/tool is given execute permission; the EACCES rows rely on a/tool and a/only
        // staying without it.
        chmod(folder.write("b/tool", "#!/bin/sh\n").c_str(), 0755);
        // Copied before setenv, which may invalidate the pointer getenv returned. The optional
        // keeps an unset PATH apart from an empty one, so the destructor can restore either.
        if (const char* path = std::getenv("PATH"))
            savedPath = path;
        // Folder a comes first, so a search for "tool" meets the file that cannot run before the
        // one that can.
        setenv("PATH", (folder.file("a") + ":" + folder.file("b")).c_str(), 1);
    }
    ~FindProgramTest() override {
        if (savedPath)
            setenv("PATH", savedPath->c_str(), 1);
        else
            unsetenv("PATH");
    }
    // Replaces the first mark of each kind, so "{b}/tool" becomes the full path of b/tool, while a
    // bare "tool" comes back unchanged and is searched for in PATH.
    std::string expand(std::string text) const {
        for (const char* name : {"a", "b"}) {
            const std::string mark = std::string("{") + name + "}";
            if (const auto at = text.find(mark); at != std::string::npos)
                text.replace(at, mark.size(), folder.file(name));
        }
        return text;
    }

    TempDir folder;
    std::optional<std::string> savedPath;
};

TEST_P(FindProgramTest, FindsWhatTheProcessStartWouldRun) {
    const LookupCase& row = GetParam();
    // Cleared so that a value left by the fixture's setup cannot pass for the lookup's own error.
    errno = 0;
    const auto found = FindProgram(expand(row.program));
    if (row.found.empty()) {
        // The message is evaluated only when the check fails, that is when found holds a value to
        // dereference.
        EXPECT_FALSE(found) << *found;
        EXPECT_EQ(errno, row.error);
    } else {
        // An empty optional equals no string, so a failed lookup is reported here without being
        // dereferenced.
        EXPECT_EQ(found, expand(row.found));
    }
}

// "only" exists in a but cannot run, hence EACCES even though b lacks it; "nothing" is in neither
// folder, hence ENOENT.
INSTANTIATE_TEST_SUITE_P(, FindProgramTest,
                         testing::Values(LookupCase{"laterFolderPastOneThatCannotRun", "tool",
                                                    "{b}/tool", 0},
                                         LookupCase{"foundButNotExecutable", "only", "", EACCES},
                                         LookupCase{"aFolderIsNoProgram", "dir", "", EACCES},
                                         LookupCase{"nowhere", "nothing", "", ENOENT},
                                         LookupCase{"emptyName", "", "", ENOENT},
                                         LookupCase{"pathStandsAsItIs", "{b}/tool", "{b}/tool", 0},
                                         LookupCase{"pathNotExecutable", "{a}/tool", "", EACCES},
                                         LookupCase{"pathMissing", "{a}/none", "", ENOENT}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FindProgram, WithoutPathLooksInTheSystemFolders) {
    const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    unsetenv("PATH");
    const auto found = FindProgram("sh");
    // PATH is put back before the assertion, since a failing ASSERT_TRUE returns at once and would
    // leave it unset for later tests.
    setenv("PATH", saved.c_str(), 1);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, "/bin/sh");
}

} // namespace
