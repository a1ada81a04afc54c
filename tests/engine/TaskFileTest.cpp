// SPDX-License-Identifier: MIT
#include "EngineFixture.h"

#include "tests/support/Unprivileged.h"

#include <filesystem>
#include <string>
#include <sys/stat.h>

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::IsEmpty;
using ::testing::StartsWith;

namespace {

using TaskFileTest = EngineFixture;

// The sections are out of alphabetical order on purpose, so a list that came back sorted would
// fail the order checks. Alpha has no entries, and Mid spells its weekday key in lower case.
const char* const kThreeJobs = "[Zeta]\nCommandLine=/bin/true\n"
                               "[Alpha]\n"
                               "[Mid]\nmonday=5:00:00 PM\nHasRunToday=False\n";

TEST_F(TaskFileTest, LoadsJobsInFileOrderAndListsThem) {
    writeTaskFile(kThreeJobs);

    ASSERT_TRUE(LoadTaskFile());

    EXPECT_THAT(observer.loadFailures, IsEmpty());
    EXPECT_THAT(observer.loadWarnings, IsEmpty());
    EXPECT_THAT(observer.jobs, ElementsAre("Zeta", "Alpha", "Mid"));
    ASSERT_EQ(gTaskFile->Count(), 3);
    EXPECT_EQ(gTaskFile->Item("Alpha").Count(), 0);
    // A weekday key in lower case is the same entry as the capitalised one.
    EXPECT_EQ(gTaskFile->Item("Mid").Item("Monday").Value, "5:00:00 PM");

    // The old address is kept for comparison and never dereferenced, since the second load may
    // have freed that model. An unchanged file still has to give a new IniFile, and the list told
    // to the observer stays the same three names.
    const IniFile* first = gTaskFile.get();
    ASSERT_TRUE(LoadTaskFile());
    EXPECT_NE(gTaskFile.get(), first);
    EXPECT_THAT(observer.jobs, ElementsAre("Zeta", "Alpha", "Mid"));
}

TEST_F(TaskFileTest, CopyLeftByAnInterruptedWriteIsToldAndTheJobsLoad) {
    writeTaskFile(kThreeJobs);
    // The copy holds just one job while the task file holds three, so the three names expected
    // below show that the jobs came from the task file and not from the copy.
    const std::string copy =
        folder.write(".Ticklane.ini.ticklane-old-a1b2c3", "[Zeta]\nCommandLine=/bin/true\n");

    ASSERT_TRUE(LoadTaskFile());

    EXPECT_THAT(observer.jobs, ElementsAre("Zeta", "Alpha", "Mid"));
    // ASSERT rather than EXPECT: with no warning recorded, going on to index element 0 would read
    // past the end of the vector.
    ASSERT_EQ(observer.loadWarnings.size(), 1u);
    EXPECT_EQ(observer.loadWarnings[0].text,
              "A write of the Ticklane.INI was interrupted. Its text from before that write is "
              "kept in\r\n" +
                  copy +
                  "\r\n\r\nCompare it with the Ticklane.INI, keep the right text in the "
                  "Ticklane.INI and remove the copy.");
    EXPECT_EQ(observer.loadWarnings[0].title, "Interrupted write");
    EXPECT_EQ(observer.loadWarnings[0].weight, EngineNotice::Weight::Warning);
    EXPECT_TRUE(std::filesystem::exists(copy)) << "the copy may hold the only good text";
}

TEST_F(TaskFileTest, MissingFileKeepsPreviousJobsAndSaysWhere) {
    const std::string path = writeTaskFile(kThreeJobs);
    ASSERT_TRUE(LoadTaskFile());
    const IniFile* previous = gTaskFile.get();
    std::remove(path.c_str());

    EXPECT_FALSE(LoadTaskFile());

    ASSERT_EQ(observer.loadFailures.size(), 1u);
    EXPECT_EQ(observer.loadFailures[0].text,
              "The Ticklane.INI was not found in \r\n" + folder.path() +
                  "\r\n\r\nfolder. The application cannot continue.");
    EXPECT_EQ(observer.loadFailures[0].title, "File not found");
    EXPECT_EQ(observer.loadFailures[0].weight, EngineNotice::Weight::Warning);
    // The same address means the failed load did not swap the model, so the jobs of the first load
    // stay in memory.
    EXPECT_EQ(gTaskFile.get(), previous);
    EXPECT_THAT(observer.jobs, ElementsAre("Zeta", "Alpha", "Mid"));
}

class TaskFileWithoutSections : public EngineFixture,
                                public ::testing::WithParamInterface<const char*> {};

// Unlike a missing file, a file without sections does replace the model: gTaskFile ends up with a
// count of 0. The observer is told of the failure but not of an empty list, so it still shows the
// three names from the first load.
TEST_P(TaskFileWithoutSections, SaysSoAndKeepsTheJobList) {
    writeTaskFile(kThreeJobs);
    ASSERT_TRUE(LoadTaskFile());
    writeTaskFile(GetParam());

    EXPECT_FALSE(LoadTaskFile());

    ASSERT_EQ(observer.loadFailures.size(), 1u);
    EXPECT_EQ(observer.loadFailures[0].text, "No sections were defined in the Ticklane.INI file. "
                                             "\r\n\r\nThe application cannot continue.");
    EXPECT_EQ(observer.loadFailures[0].title, "No Sections found");
    EXPECT_EQ(observer.loadFailures[0].weight, EngineNotice::Weight::Warning);
    ASSERT_TRUE(gTaskFile);
    EXPECT_EQ(gTaskFile->Count(), 0);
    EXPECT_THAT(observer.jobs, ElementsAre("Zeta", "Alpha", "Mid"));
}

// The last text has a key, but no section header stands before it, so it too must count as having
// no sections.
INSTANTIATE_TEST_SUITE_P(, TaskFileWithoutSections,
                         ::testing::Values("", "\n\n   \n", "; only a comment\nkey=value\n"));

TEST_F(TaskFileTest, OtherFailuresShowNumberAndDescription) {
    // More section names than the model can count is a failure of its own.
    std::string many;
    // The bound is inclusive: s0 to s32767 makes 32768 different names, one more than a signed
    // 16-bit count can hold.
    for (int i = 0; i <= 32767; ++i)
        many += "[s" + std::to_string(i) + "]\n";
    writeTaskFile(many);

    EXPECT_FALSE(LoadTaskFile());

    ASSERT_EQ(observer.loadFailures.size(), 1u);
    EXPECT_THAT(observer.loadFailures[0].text,
                StartsWith("An unknown error (#6) with the error description \r\n\""));
    EXPECT_THAT(observer.loadFailures[0].text, EndsWith("\"\r\noccurred."));
    EXPECT_EQ(observer.loadFailures[0].title, "Unknown error");
    EXPECT_EQ(observer.loadFailures[0].weight, EngineNotice::Weight::Error);
    // Nothing was loaded earlier in this test, so an empty list here means the failed load passed
    // on none of the names it had read.
    EXPECT_THAT(observer.jobs, IsEmpty());
}

// A file without jobs is told as no jobs: what to offer then is each observer's business.
TEST_F(TaskFileTest, EmptyListIsToldAsNoJobsAndARefillAsTheJobs) {
    // The stale name makes the check below mean something: the list can be empty only if
    // FillSectionList told the observer so. The loads counter then shows one notice for this call
    // and one more for the real load.
    observer.jobs = {"old"};
    IniFile empty;
    FillSectionList(empty);
    EXPECT_THAT(observer.jobs, IsEmpty());
    EXPECT_EQ(observer.loads, 1);

    writeTaskFile(kThreeJobs);
    ASSERT_TRUE(LoadTaskFile());
    EXPECT_THAT(observer.jobs, ElementsAre("Zeta", "Alpha", "Mid"));
    EXPECT_EQ(observer.loads, 2);
}

// A task file that is there but cannot be read is no empty file: the user is told why.
TEST_F(TaskFileTest, FolderInPlaceOfTheFileSaysItCannotBeRead) {
    // A directory under the task file's name exists but cannot be read as a file, so the load gets
    // past "not found" and fails at the read. The 21 in the text is the Linux errno value for "Is
    // a directory".
    const std::string path = folder.file("Ticklane.ini");
    std::filesystem::create_directory(path);

    EXPECT_FALSE(LoadTaskFile());

    ASSERT_EQ(observer.loadFailures.size(), 1u);
    EXPECT_EQ(observer.loadFailures[0].text,
              "An unknown error (#21) with the error description \r\n"
              "\"Unable to read INI file '" +
                  path + "': Is a directory\"\r\noccurred.");
    EXPECT_EQ(observer.loadFailures[0].title, "Unknown error");
    EXPECT_EQ(observer.loadFailures[0].weight, EngineNotice::Weight::Error);
}

TEST_F(TaskFileTest, FileWithoutReadPermissionSaysItCannotBeRead) {
    const std::string path = writeTaskFile(kThreeJobs);
    // Mode 0200 leaves the owner write access and gives nobody read access. The folder is opened
    // to 0755 so that another user can reach the file, and the refusal comes from the file's own
    // mode and not from the path.
    ASSERT_EQ(chmod(path.c_str(), 0200), 0);
    ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
    // Root ignores file modes, so the load has to run as an ordinary user. The outcome comes back
    // as one string: std::to_string turns false into "0", followed by a space and the first
    // failure text, if there is one.
    const auto shown = asUnprivilegedUser([&] {
        const bool loaded = LoadTaskFile();
        return std::to_string(loaded) + " " +
               (observer.loadFailures.empty() ? "" : observer.loadFailures[0].text);
    });
    if (!shown)
        GTEST_SKIP() << kNoUnprivilegedUser;
    EXPECT_EQ(*shown, "0 An unknown error (#13) with the error description \r\n"
                      "\"Unable to read INI file '" +
                          path + "': Permission denied\"\r\noccurred.");
}

// The load the editor makes after its writes: what is on disk, jobs or none, quietly.
TEST_F(TaskFileTest, LoadAsOnDiskTakesAFileWithoutJobsAndKeepsTheJobsOtherwise) {
    writeTaskFile(kThreeJobs);
    ASSERT_TRUE(LoadTaskFileAsOnDisk());
    EXPECT_THAT(observer.jobs, ElementsAre("Zeta", "Alpha", "Mid"));

    writeTaskFile("; every job deleted\n");
    // The same kind of file makes LoadTaskFile fail. Here it counts as a successful load, and the
    // observer's list is emptied to match.
    ASSERT_TRUE(LoadTaskFileAsOnDisk());
    EXPECT_EQ(gTaskFile->Count(), 0);
    EXPECT_THAT(observer.jobs, IsEmpty());

    writeTaskFile(kThreeJobs);
    ASSERT_TRUE(LoadTaskFileAsOnDisk());
    // Two failures follow, first with no file and then with a directory in its place. Neither may
    // replace this model, change the list or report a load failure. The file has to be removed
    // first, or the directory could not take its name.
    const IniFile* held = gTaskFile.get();
    const std::string path = folder.file("Ticklane.ini");
    std::filesystem::remove(path);
    EXPECT_FALSE(LoadTaskFileAsOnDisk());
    std::filesystem::create_directory(path);
    EXPECT_FALSE(LoadTaskFileAsOnDisk());
    EXPECT_EQ(gTaskFile.get(), held);
    EXPECT_THAT(observer.jobs, ElementsAre("Zeta", "Alpha", "Mid"));
    EXPECT_THAT(observer.loadFailures, IsEmpty());
}

// A flag the tick writes into the jobs in memory never makes a task file the user moved
// away anew, whichever load put them there.
TEST_F(TaskFileTest, AFlagWriteNeverMakesAMissingTaskFileAnew) {
    const std::string path = folder.file("Ticklane.ini");
    // The braced list compiles only while both loaders have the same function type. Each pass
    // writes the file afresh, and the second rename replaces the moved.ini left by the first.
    for (const auto load : {&LoadTaskFile, &LoadTaskFileAsOnDisk}) {
        writeTaskFile(kThreeJobs);
        ASSERT_TRUE(load());
        std::filesystem::rename(path, folder.file("moved.ini"));
        // The reference points into the current model, so it is taken anew in each pass, after the
        // load that replaces gTaskFile.
        IniItem& flag = gTaskFile->Item("Mid").Item("HasRunToday");
        flag.Value = "True";
        // Save may throw or return quietly; both are accepted, as the check is only that no file
        // has appeared at the old path.
        try {
            flag.Save();
        } catch (const std::exception&) {
            // The tick skips a failed write.
        }
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

} // namespace
