// SPDX-License-Identifier: MIT
#include "EngineFixture.h"

#include "engine/TaskEdit.h"
#include "profile/ErrorValue.h"
#include "profile/PrivateProfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <cerrno>
#include <functional>

using testing::ElementsAre;

namespace {

// The task file of one test, loaded as the editor sees it.
struct TaskFile {
    explicit TaskFile(const std::string& text) : path(folder.write("Ticklane.ini", text)) {
        platform::ResetProfileCache(); // written in place within the file clock's tick
        tasks.setName(path);
    }
    std::string text() const { return readFile(path); }

    TempDir folder;
    std::string path;
    IniFile tasks;
};

const JobEntries kNight{{"CommandLine", "backup"}, {"WindowMode", "0"}, {"Monday", "11:00 PM"}};

TEST(DescriptionFault, NamesTheFirstProblemOfTheText) {
    using F = DescriptionFault;
    struct Case {
        const char* text;
        std::optional<F::Kind> kind;
        char character;
        bool atStart;
    };
    const Case cases[] = {
        {"Backup", std::nullopt, 0, false}, {"  Night job  ", std::nullopt, 0, false},
        {"", F::Blank, 0, false},           {" \t ", F::Blank, 0, false},
        {"a\nb", F::LineBreak, 0, false},   {"a\rb", F::LineBreak, 0, false},
        {"a=b", F::Character, '=', false},  {"[a=b", F::Character, '=', false},
        {" \t[x", F::Character, '[', true}, {";x", F::Character, ';', true},
        {"x[;", std::nullopt, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto fault = DescriptionFaultOf(c.text);
        ASSERT_EQ(fault.has_value(), c.kind.has_value());
        if (!fault)
            continue;
        EXPECT_EQ(fault->kind, *c.kind);
        EXPECT_EQ(fault->character, c.character);
        EXPECT_EQ(fault->atStart, c.atStart);
    }
}

TEST(DescriptionFault, AnotherJobsNameIsTakenInAnyLetterCaseButNotTheJobsOwn) {
    TaskFile file("[Backup]\nA=1\n[Mail]\nA=2\n");
    iniSection& backup = file.tasks.Item("Backup");
    const auto takenBy = [&](const char* name, const iniSection* own) {
        const auto fault = DescriptionFaultOf(name, file.tasks, own);
        return fault && fault->kind == DescriptionFault::Taken;
    };
    EXPECT_TRUE(takenBy("mAIL", nullptr));
    EXPECT_TRUE(takenBy("MAIL", &backup));
    EXPECT_TRUE(takenBy("backup", nullptr));
    EXPECT_FALSE(takenBy("BACKUP", &backup)); // a change of letter case alone
    EXPECT_FALSE(takenBy("Night", nullptr));
    // A fault of the text itself comes first.
    EXPECT_EQ(DescriptionFaultOf("Mail=", file.tasks, nullptr)->kind, DescriptionFault::Character);
}

TEST(EntryFault, NamesTheFirstEntryThatCannotBeWritten) {
    struct Case {
        const char* name;
        JobEntries entries;
        std::optional<EntryFault::Kind> kind;
        const char* key;
    };
    const Case cases[] = {
        {"all good", {{"CommandLine", "a=b"}, {"Monday", " 5 PM "}, {"Sunday", ""}}, {}, ""},
        {"a line break", {{"CommandLine", "one\ntwo"}}, EntryFault::LineBreak, "CommandLine"},
        {"a CR or a NUL",
         {{"WindowMode", "1"}, {"Note", std::string("a\0b", 3)}, {"Tuesday", "x\r"}},
         EntryFault::LineBreak,
         "Note"},
        // A line break comes first, wherever it stands.
        {"before a bad time",
         {{"Monday", "noon"}, {"Sunday", "5\n"}},
         EntryFault::LineBreak,
         "Sunday"},
        // What a value means is JobFaultsOf's: only what cannot be written is told.
        {"values that do not read", {{"Sunday", "25:00"}, {"HasRunToday", "x"}}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fault = EntryFaultOf(c.entries);
        ASSERT_EQ(fault.has_value(), c.kind.has_value());
        if (!fault)
            continue;
        EXPECT_EQ(fault->kind, *c.kind);
        EXPECT_EQ(fault->key, c.key);
    }
}

// A new job goes last, its keys in the order given, set apart by a blank line exactly when
// most of the file's sections are.
class AddJobLayout : public testing::TestWithParam<std::pair<std::string, std::string>> {};

TEST_P(AddJobLayout, AppendsTheJobInTheFilesOwnStyle) {
    const auto& [before, after] = GetParam();
    TaskFile file(before);
    AddJob(file.tasks, "Night", kNight);
    EXPECT_EQ(file.text(), after);
    EXPECT_EQ(file.tasks.Count(), TaskFile(before).tasks.Count()); // memory untouched
}

const std::string kNightLf = "[Night]\nCommandLine=backup\nWindowMode=0\nMonday=11:00 PM\n";

INSTANTIATE_TEST_SUITE_P(
    , AddJobLayout,
    testing::Values(
        // set apart by blank lines
        std::pair{"[A]\nx=1\n\n[B]\ny=2\n", "[A]\nx=1\n\n[B]\ny=2\n\n" + kNightLf},
        // no blank lines
        std::pair{"[A]\nx=1\n[B]\ny=2\n", "[A]\nx=1\n[B]\ny=2\n" + kNightLf},
        // a blank line at the end already
        std::pair{"[A]\nx=1\n\n[B]\ny=2\n\n", "[A]\nx=1\n\n[B]\ny=2\n\n" + kNightLf},
        // a note introducing the next section, after the blank line
        std::pair{"[A]\nx=1\n\n; the mail\n[B]\ny=2\n",
                  "[A]\nx=1\n\n; the mail\n[B]\ny=2\n\n" + kNightLf},
        // one blank line among three boundaries
        std::pair{"[A]\nx=1\n\n[B]\ny=2\n[C]\nz=3\n[D]\n",
                  "[A]\nx=1\n\n[B]\ny=2\n[C]\nz=3\n[D]\n" + kNightLf},
        // a single section has nothing to follow
        std::pair{"[A]\nx=1\n", "[A]\nx=1\n" + kNightLf},
        // CR LF, the last line without its end
        std::pair{"[A]\r\nx=1\r\n\r\n[B]\r\ny=2",
                  "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n\r\n[Night]\r\nCommandLine=backup\r\n"
                  "WindowMode=0\r\nMonday=11:00 PM\r\n"},
        // CR alone
        std::pair{"[A]\rx=1\r\r[B]\ry=2\r",
                  "[A]\rx=1\r\r[B]\ry=2\r\r[Night]\rCommandLine=backup\rWindowMode=0\r"
                  "Monday=11:00 PM\r"}));

TEST(SaveJob, KeepsTheJobsOwnOrderAndOtherKeysAndAddsTheKeysItLacks) {
    TaskFile file("; jobs\n[Short]\nmonday = 9:00 AM\nNote=mine\nCommandLine=b\n\n[Next]\nA=1\n");
    SaveJob(file.tasks, file.tasks.Item("short"),
            {{"CommandLine", "c"}, {"WindowMode", "1"}, {"Monday", "9:30 AM"}, {"Sunday", ""}});
    EXPECT_EQ(file.text(), "; jobs\n[Short]\nmonday=9:30 AM\nNote=mine\nCommandLine=c\n"
                           "WindowMode=1\nSunday=\n\n[Next]\nA=1\n");
}

TEST(RenameJob, MovesTheJobLastUnderItsNewNameInOneWrite) {
    TaskFile file("[Backup]\nA=1\n\n[Mail]\nA=2\n\n[Report]\nA=4\n");
    RenameJob(file.tasks, file.tasks.Item("Backup"), "BACKUP", {{"A", "3"}});
    EXPECT_EQ(file.text(), "[Mail]\nA=2\n\n[Report]\nA=4\n\n[BACKUP]\nA=3\n");
}

TEST(RenameJob, AFailingNewSectionLeavesTheOldJobInTheFile) {
    // The old section's removal is held, not written, when the new one cannot be.
    const std::string text = "[Backup]\nA=1\n[Mail]\nA=2\n";
    TaskFile file(text);
    try {
        RenameJob(file.tasks, file.tasks.Item("Backup"), "Backup2", {{"A", "one\ntwo"}});
        FAIL() << "the rename went through";
    } catch (const ErrorValue& e) {
        EXPECT_EQ(e.number(), EINVAL);
        EXPECT_EQ(e.description(), "Unable to save INI file section 'Backup2'");
    }
    EXPECT_EQ(file.text(), text);
}

TEST(DeleteJob, RemovesTheJobOfThatNameInAnyLetterCase) {
    TaskFile file("[Backup]\nA=1\n\n[Mail]\nA=2\n");
    DeleteJob(file.tasks, "backup");
    EXPECT_EQ(file.text(), "[Mail]\nA=2\n");
    try {
        DeleteJob(file.tasks, "Night");
        FAIL() << "deleted a job that is not there";
    } catch (const ErrorValue& e) {
        EXPECT_EQ(e.number(), err::NoSuchName);
    }
    EXPECT_EQ(file.text(), "[Mail]\nA=2\n");
}

// Every change to a read-only task file fails with the system's error, naming the section,
// and leaves the file and the model as they were.
TEST(TaskEdit, EveryChangeToAReadOnlyFileFailsAndChangesNothing) {
    const std::string text = "[Backup]\nA=1\n[Mail]\nA=2\n";
    const std::vector<std::pair<const char*, std::function<void(IniFile&)>>> changes = {
        {"Night", [](IniFile& t) { AddJob(t, "Night", kNight); }},
        {"Backup",
         [](IniFile& t) {
             SaveJob(t, t.Item("Backup"), {{"A", "9"}});
         }},
        {"Backup2",
         [](IniFile& t) {
             RenameJob(t, t.Item("Backup"), "Backup2", {{"A", "9"}});
         }},
        {"Mail", [](IniFile& t) { DeleteJob(t, "Mail"); }},
    };
    for (const auto& [section, change] : changes) {
        SCOPED_TRACE(section);
        TaskFile file(text);
        ASSERT_EQ(::chmod(file.path.c_str(), 0444), 0);
        try {
            change(file.tasks);
            ADD_FAILURE() << "the write went through";
        } catch (const ErrorValue& e) {
            EXPECT_EQ(e.number(), EACCES);
            EXPECT_EQ(e.description(),
                      "Unable to save INI file section '" + std::string(section) + "'");
        }
        EXPECT_EQ(file.text(), text);
        std::vector<std::string> names;
        for (iniSection& job : file.tasks)
            names.push_back(job.Name + "=" + job.Item(1).Value);
        EXPECT_THAT(names, ElementsAre("Backup=1", "Mail=2"));
    }
}

// A task file moved away, or a link whose target is gone, is not made again holding the
// one job written.
TEST(TaskEdit, ATaskFileThatIsGoneIsNotCreated) {
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "link" : "file");
        TaskFile file("[Backup]\nA=1\n");
        ASSERT_EQ(::rename(file.path.c_str(), file.folder.file("moved.ini").c_str()), 0);
        if (link) {
            ASSERT_EQ(::symlink("moved-again.ini", file.path.c_str()), 0);
        }
        try {
            AddJob(file.tasks, "Night", kNight);
            ADD_FAILURE() << "the write went through";
        } catch (const ErrorValue& e) {
            EXPECT_EQ(e.number(), ENOENT);
        }
        struct stat st;
        ASSERT_EQ(::lstat(file.path.c_str(), &st) == 0, link);
        if (link) {
            EXPECT_TRUE(S_ISLNK(st.st_mode));
        }
        EXPECT_EQ(readFile(file.folder.file("moved-again.ini")), "");
    }
}

} // namespace
