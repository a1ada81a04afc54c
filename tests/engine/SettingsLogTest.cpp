// SPDX-License-Identifier: MIT
#include "EngineFixture.h"

#include <csignal>
#include <filesystem>
#include <sys/resource.h>

using platform::DateTime;
using ::testing::IsEmpty;

namespace {

using SettingsTest = EngineFixture;

// Checks how the AppSettings.ini file is read and changed, and how the run log it configures is
// written. The tests put a settings file into the fixture's folder or leave it out, call
// ReadLogSettings, SaveAppSetting or WriteLogEntry, and compare the return value, the files on
// disk and the notices collected in observer. None of the three functions is given the settings
// path, so the file has to be in place before the call. ReadLogSettings reports a failed read
// through a notice, while the other two are expected to stay silent.
TEST_F(SettingsTest, MissingFileDisablesLoggingAndSaysWhere) {
    // A preset text tells "left alone" from "cleared", which an empty string could not.
    std::string folderText = "unchanged";

    EXPECT_FALSE(ReadLogSettings(folderText));

    // ASSERT rather than EXPECT, as the next lines index element 0 and must not run on an empty
    // list.
    ASSERT_EQ(observer.settingsNotices.size(), 1u);
    EXPECT_EQ(observer.settingsNotices[0].text, "The AppSettings.INI was not found in \r\n" + folder.path() +
                                          "\r\nfolder. \r\n\r\nLog capabilities will be disabled.");
    EXPECT_EQ(observer.settingsNotices[0].title, "File not found");
    EXPECT_EQ(observer.settingsNotices[0].weight, EngineNotice::Weight::Warning);
    // This flag sets a missing file apart from one that is there but of no use; the tests for
    // those expect it to be false.
    EXPECT_TRUE(observer.settingsFileMissing);
    EXPECT_EQ(folderText, "unchanged");
}

TEST_F(SettingsTest, FileWithoutSectionsSaysSo) {
    // A lone line break makes the file exist with nothing in it, so the read gets past the
    // missing-file case.
    writeSettings("\n");
    std::string folderText;

    EXPECT_FALSE(ReadLogSettings(folderText));

    ASSERT_EQ(observer.settingsNotices.size(), 1u);
    EXPECT_EQ(observer.settingsNotices[0].text, "No sections were defined in the AppSettings.INI file. "
                                      "\r\n\r\n Log capabilities will be disabled.");
    EXPECT_EQ(observer.settingsNotices[0].title, "No Sections found");
    EXPECT_EQ(observer.settingsNotices[0].weight, EngineNotice::Weight::Warning);
    EXPECT_FALSE(observer.settingsFileMissing);
}

struct SettingsCase {
    const char* name;
    const char* text;
    // False covers both a failed read and a good file with logging off; errorNumber tells the two
    // apart.
    bool result;
    const char* folder; // what the caller's text holds afterwards
    int errorNumber;    // 0: no message
};
// GoogleTest finds this overload by argument-dependent lookup and prints the row's name instead of
// its raw bytes.
void PrintTo(const SettingsCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadLogSettingsCases : public EngineFixture,
                             public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(ReadLogSettingsCases, ReadsFlagAndFolder) {
    const SettingsCase& c = GetParam();
    writeSettings(c.text);
    std::string folderText = "before";

    EXPECT_EQ(ReadLogSettings(folderText), c.result);

    // "before" means the read failed ahead of storing a folder. In numberIsNoFlag the folder is
    // already "/x" when the flag is refused, while noCreateLog keeps "before" although its
    // FolderPath is present.
    EXPECT_EQ(folderText, c.folder);
    if (c.errorNumber == 0) {
        EXPECT_THAT(observer.settingsNotices, IsEmpty());
        return;
    }
    ASSERT_EQ(observer.settingsNotices.size(), 1u);
    EXPECT_EQ(observer.settingsNotices[0].title, "Unknown error");
    EXPECT_EQ(observer.settingsNotices[0].weight, EngineNotice::Weight::Error);
    // rfind with position 0 can match only at index 0, so this is a prefix test; the description
    // after the opening quote is left open.
    EXPECT_EQ(observer.settingsNotices[0].text.rfind("An unknown error (#" + std::to_string(c.errorNumber) +
                                               ") with the error description \r\n\"",
                                           0),
              0u)
        << observer.settingsNotices[0].text;
}

// The lowerCaseTrue row shows that section, keys and flag match in any letter case and that blanks
// around "=" are dropped. The names become test name suffixes, so they must be unique and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    , ReadLogSettingsCases,
    ::testing::Values(
        SettingsCase{"on", "[Application Settings]\nCreateLog=True\nFolderPath=/var/log/tl\n", true,
                     "/var/log/tl", 0},
        SettingsCase{"offWithFolder", "[Application Settings]\nCreateLog=False\nFolderPath=/logs\n",
                     false, "/logs", 0},
        SettingsCase{"lowerCaseTrue", "[application settings]\ncreatelog = true\nfolderpath = /x\n",
                     true, "/x", 0},
        SettingsCase{"noSection", "[Other]\nCreateLog=True\nFolderPath=/x\n", false, "before", 5},
        SettingsCase{"noFolderPath", "[Application Settings]\nCreateLog=True\n", false, "before",
                     5},
        SettingsCase{"noCreateLog", "[Application Settings]\nFolderPath=/x\n", false, "before", 5},
        SettingsCase{"numberIsNoFlag", "[Application Settings]\nCreateLog=1\nFolderPath=/x\n",
                     false, "/x", 13}),
    [](const auto& info) { return std::string(info.param.name); });

// The comment line, the uneven blanks around "=" and the second section are there to be lost if a
// save rebuilt the file from its parsed values.
const char* const kTwoSections = "; kept as it is\n"
                                 "[Application Settings]\n"
                                 "CreateLog = False\n"
                                 "FolderPath=/logs\n"
                                 "\n"
                                 "[Extra]\n"
                                 "Colour=blue\n";

TEST_F(SettingsTest, FileThatCannotBeReadSaysWhy) {
    const std::string path = folder.file("AppSettings.ini");
    // A folder under the file's name exists but cannot be read as a file, and this holds for root
    // too, whom permission bits would not stop.
    std::filesystem::create_directory(path);
    std::string folderText = "before";

    EXPECT_FALSE(ReadLogSettings(folderText));

    EXPECT_EQ(folderText, "before");
    ASSERT_EQ(observer.settingsNotices.size(), 1u);
    // 21 is EISDIR on Linux, so the number and the quoted reason both come from the failed system
    // call.
    EXPECT_EQ(observer.settingsNotices[0].text, "An unknown error (#21) with the error description \r\n"
                                      "\"Unable to read INI file '" +
                                          path + "': Is a directory\"\r\noccurred.");
    EXPECT_EQ(observer.settingsNotices[0].title, "Unknown error");
    EXPECT_EQ(observer.settingsNotices[0].weight, EngineNotice::Weight::Error);
    EXPECT_FALSE(observer.settingsFileMissing);
}

TEST_F(SettingsTest, SaveChangesOneValueAndKeepsEverySection) {
    const std::string path = writeSettings(kTwoSections);

    // The key is given in lower case, yet the file's own spelling "CreateLog" has to survive.
    EXPECT_TRUE(SaveAppSetting("createlog", "True"));

    // Only the value changes: the line keeps the blanks around its "=".
    const std::string saved = readFile(path);
    EXPECT_NE(saved.find("CreateLog = True\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("; kept as it is\n"), std::string::npos) << saved;
    // find gives npos, the largest value, for a lost first section, so that fails here as well as
    // a swapped order.
    EXPECT_LT(saved.find("[Application Settings]"), saved.find("[Extra]"));
    EXPECT_NE(saved.find("Colour=blue"), std::string::npos) << saved;
    std::string folderText;
    // The flag was False before the save, so true here proves that the new value is the one read
    // back.
    EXPECT_TRUE(ReadLogSettings(folderText));
}

TEST_F(SettingsTest, SaveCreatesNothingAndReportsFailureSilently) {
    EXPECT_FALSE(SaveAppSetting("CreateLog", "True"));
    EXPECT_FALSE(platform::FileExists(folder.file("AppSettings.ini")));

    const std::string path = writeSettings(kTwoSections);
    // An unknown key is refused, not appended: the file must stay the same byte for byte.
    EXPECT_FALSE(SaveAppSetting("NoSuchKey", "x"));
    EXPECT_EQ(readFile(path), kTwoSections);
    EXPECT_THAT(observer.settingsNotices, IsEmpty());
}

TEST_F(SettingsTest, FailedWriteLeavesTheFileAsItWas) {
    const std::string path = writeSettings(kTwoSections);
    // A file size limit fails the write as a full disk would, even for root.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // The default action of SIGXFSZ ends the process; once it is ignored, the write returns an
    // error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = old;
    // 16 bytes hold just the first line of kTwoSections. Only the soft limit drops, so raising it
    // again needs no privilege.
    tiny.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &tiny);

    // The result is kept and checked later, because the limit covers the whole process, test
    // output to a file included.
    const bool saved = SaveAppSetting("FolderPath", "/a/much/longer/folder/than/before");

    // The limit goes back first; the other order would leave a moment where a long write ends the
    // process.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved);
    EXPECT_EQ(readFile(path), kTwoSections);
}

// The run log. Mondays 21 and Tuesday 22 December 2026.
class RunLogTest : public EngineFixture {
protected:
    // The folder has to be made here, as WriteLogEntry does not create a missing one. The member
    // logs is already set when this body runs.
    RunLogTest() {
        std::filesystem::create_directory(logs);
        writeSettings("[Application Settings]\nCreateLog=True\nFolderPath=" + logs + "\n");
    }
    // Day, month and year in that order, as in log-21-12-2026.txt, unlike the month-first section
    // titles.
    std::string logFile(const std::string& date) const { return logs + "/log-" + date + ".txt"; }

    const std::string logs = folder.file("logs");
};

TEST_F(RunLogTest, StartsOfOneTickShareASectionAndLaterTicksFollow) {
    const DateTime first{2026, 12, 21, 13, 7, 21};
    WriteLogEntry(first, "Backup", "\"Backup\" was executed successfully.");
    // The same time as the entry before, so this line joins the section already there.
    WriteLogEntry(first, "Mail", "\"Mail\" was executed successfully.");
    WriteLogEntry({2026, 12, 21, 17, 0, 5}, "Backup", "\"Backup\" was executed successfully.");

    // Hour 13 turns into 1 PM without padding, while minutes and seconds keep two digits.
    EXPECT_EQ(readFile(logFile("21-12-2026")), "[12/21/26 1:07:21 PM]\n"
                                               "Backup=\"Backup\" was executed successfully.\n"
                                               "Mail=\"Mail\" was executed successfully.\n"
                                               "[12/21/26 5:00:05 PM]\n"
                                               "Backup=\"Backup\" was executed successfully.\n");
    EXPECT_THAT(observer.settingsNotices, IsEmpty());
}

TEST_F(RunLogTest, MidnightIsTheDateAloneInTheNewDaysFile) {
    WriteLogEntry({2026, 12, 21, 23, 59, 40}, "Late", "late");
    // Taken before the second entry, to show that a new day leaves the old file alone.
    const std::string before = readFile(logFile("21-12-2026"));

    WriteLogEntry({2026, 12, 22, 0, 0, 0}, "Midnight", "m");

    // At 0:00:00 the time is dropped from the section title.
    EXPECT_EQ(readFile(logFile("22-12-2026")), "[12/22/26]\nMidnight=m\n");
    EXPECT_EQ(readFile(logFile("21-12-2026")), before);
}

TEST_F(RunLogTest, WritesNothingWhenLoggingIsOffOrHasNowhereToGo) {
    const DateTime when{2026, 12, 21, 9, 0, 0};
    // The folder is usable here, so only the flag can hold the entry back.
    writeSettings("[Application Settings]\nCreateLog=False\nFolderPath=" + logs + "\n");
    WriteLogEntry(when, "Job", "x");
    EXPECT_TRUE(std::filesystem::is_empty(logs));

    // A missing folder is not created.
    writeSettings("[Application Settings]\nCreateLog=True\nFolderPath=" + logs + "/gone\n");
    WriteLogEntry(when, "Job", "x");
    EXPECT_FALSE(std::filesystem::exists(logs + "/gone"));

    // An empty folder would mean the root of the file system.
    writeSettings("[Application Settings]\nCreateLog=True\nFolderPath=\n");
    WriteLogEntry(when, "Job", "x");
    EXPECT_FALSE(std::filesystem::exists("/log-21-12-2026.txt"));

    // With no settings file at all the entry is dropped without the notice that ReadLogSettings
    // would give.
    std::filesystem::remove(folder.file("AppSettings.ini"));
    WriteLogEntry(when, "Job", "x");
    EXPECT_TRUE(std::filesystem::is_empty(logs));
    EXPECT_THAT(observer.settingsNotices, IsEmpty());
}

} // namespace
