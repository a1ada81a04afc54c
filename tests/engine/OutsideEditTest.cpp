// SPDX-License-Identifier: MIT
// Telling another program's change of the task file from our own writes, and loading it.
#include "EngineFixture.h"

#include "engine/OutsideEdit.h"
#include "profile/PrivateProfile.h"

#include <filesystem>
#include <functional>

using testing::ElementsAre;

namespace {

// Neither job has a start time, so these tests depend on the sections and their flags alone.
const std::string kTwoJobs = "[Backup]\nHasRunToday=False\n[Mail]\nHasRunToday=False\n";

class OutsideEdit : public EngineFixture {
protected:
    // The body runs after the initialiser of path, so the cache is reset with the task file
    // already written.
    OutsideEdit() { platform::ResetProfileCache(); }

    std::string path = writeTaskFile(kTwoJobs);
};

TEST_F(OutsideEdit, OnlyAnotherProgramsChangeIsLoaded) {
    using Step = TaskFileChange::Step;
    // Our own write goes through the profile call, while the other program's changes below go
    // round it. The ASSERT leaves just this lambda, not the test.
    const auto ourFlag = [](const std::string& at) {
        ASSERT_TRUE(platform::WritePrivateProfileStringA("Backup", "HasRunToday", "True", at));
    };
    const auto theirWrite = [this](const std::string&) {
        writeTaskFile(kTwoJobs + "[Added]\nHasRunToday=False\n");
    };
    // The rename puts a different file at the same path, so the change has to be noticed without
    // any write to the old file.
    const auto theirRename = [this](const std::string& at) {
        std::filesystem::rename(folder.write("saved.tmp", kTwoJobs + "[Added]\n"), at);
    };
    const auto removed = [](const std::string& at) { std::filesystem::remove(at); };
    struct Case {
        const char* name;
        std::function<void(const std::string&)> change;
        bool knownGone; // the program last saw no file
        bool editorOpen;
        Step step;
        // Whether change.seen is expected to be empty, which is how a missing file is told; a Wait
        // row does not compare it.
        bool seenGone;
    };
    const Case cases[] = {
        {"nothing changed", [](const std::string&) {}, false, false, Step::Keep, false},
        {"our flag write", ourFlag, false, false, Step::Keep, false},
        {"their write in place", theirWrite, false, false, Step::Load, false},
        {"their save by a rename", theirRename, false, false, Step::Load, false},
        {"their write, then our flag write",
         [&](const std::string& at) {
             theirWrite(at);
             backdate(at); // settled: ours would wait for a write made just now
             ourFlag(at);
         },
         false, false, Step::Load, false},
        {"removed", removed, false, false, Step::Load, true},
        {"removed, then written anew by them",
         [&](const std::string& at) {
             removed(at);
             theirWrite(at);
         },
         false, false, Step::Load, false},
        {"their write while the editor is open", theirWrite, false, true, Step::Wait, false},
        {"still gone", removed, true, false, Step::Keep, true},
        {"back after it was gone", theirWrite, true, false, Step::Load, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeTaskFile(kTwoJobs);
        // Each row starts from a fresh file and a reset cache, so a flag written by the row before
        // cannot pass for this row's own write.
        platform::ResetProfileCache();
        // The identity has to be taken before the change is made, as the check compares the file
        // with it. For a file last known as gone it is empty, and the file is removed to match.
        const auto known = c.knownGone ? std::nullopt : platform::FileIdentityOf(path);
        if (c.knownGone)
            std::filesystem::remove(path);
        c.change(path);
        const TaskFileChange change = TaskFileChangeOf(path, known, c.editorOpen);
        EXPECT_EQ(change.step, c.step);
        if (c.step == Step::Wait)
            continue;
        // What the check saw has to be the file as it is now, after the change, and empty once the
        // file is gone.
        EXPECT_EQ(change.seen, platform::FileIdentityOf(path));
        EXPECT_EQ(!change.seen, c.seenGone);
    }
}

TEST_F(OutsideEdit, AFileThatNoLongerLoadsKeepsTheJobsAndSaysWhy) {
    ASSERT_TRUE(LoadTaskFileAtStart());
    // Kept for comparing addresses: a failed load must leave the very same object in place, not an
    // equal copy.
    const IniFile* held = gTaskFile.get();
    struct Case {
        const char* name;
        std::function<void()> change;
        std::string status;
    };
    const Case cases[] = {
        {"moved away", [&] { std::filesystem::rename(path, folder.file("moved.ini")); },
         "the file is gone"},
        {"every job taken out", [&] { writeTaskFile("; no job left\n\n"); },
         "no sections are defined"},
        {"a folder in its place",
         [&] {
             std::filesystem::remove(path);
             std::filesystem::create_directory(path);
         },
         "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row before may have left a folder at this path or nothing at all; remove_all copes
        // with both.
        std::filesystem::remove_all(path);
        writeTaskFile(kTwoJobs);
        c.change();
        // No load would list this name, so finding it afterwards shows that the observer was given
        // no new list.
        observer.jobs = {"as listed"};
        EXPECT_THAT(LoadTaskFileChange(), testing::HasSubstr(c.status));
        EXPECT_EQ(gTaskFile.get(), held);
        EXPECT_THAT(observer.jobs, ElementsAre("as listed"));
    }
    // The reason comes back as the returned text, and no message is shown besides.
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(OutsideEdit, ALoadedChangeReplacesTheJobs) {
    ASSERT_TRUE(LoadTaskFileAtStart());
    writeTaskFile("[Night]\nHasRunToday=False\n");
    EXPECT_EQ(LoadTaskFileChange(), "");
    EXPECT_THAT(observer.jobs, ElementsAre("Night"));
    // One job, not three: the new file replaces the two held before instead of being added to
    // them.
    EXPECT_EQ(gTaskFile->Count(), 1);
}

// A file without jobs is only worth a word while memory still holds some.
TEST_F(OutsideEdit, AFileWithoutJobsInPlaceOfNoneIsNothingToTell) {
    writeTaskFile("");
    ASSERT_TRUE(LoadTaskFileAtStart());
    writeTaskFile("; still no job\n");
    EXPECT_EQ(LoadTaskFileChange(), "");
    EXPECT_EQ(gTaskFile->Count(), 0);
    EXPECT_TRUE(messages.shown.empty());
}

} // namespace
