// SPDX-License-Identifier: MIT
#include "EngineFixture.h"

#include "engine/AppSettings.h"
#include "platform/FileService.h"

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

using ::testing::IsEmpty;

namespace {

// Settings are checked from both sides here: a table of file texts shows what a read yields, and
// saves into an existing file show that it is replaced in one step or left untouched. A test first
// puts its text into the fixture's temporary folder, then reads through CurrentAppSettings, so
// each starts from a file of its own or from none. The save tests share a counter fed by a
// platform hook, which tells one replacement from two or from none. After a save, the settings
// held in memory are read again to show that they follow the file.
struct ReadCase {
    const char* name;
    const char* text; // nullptr: no file
    bool createLog;
    // Two kinds of nothing are kept apart: std::nullopt when the key is missing, an empty string
    // when "FolderPath=" is there without a value.
    std::optional<std::string> folderPath;
    bool notifyFailures;
    // 0 is a valid value and is kept; a missing key or 1001 gives the default of 50.
    int historyRuns;
    int fault; // the logFault's number; 0: none
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReadCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class AppSettingsRead : public EngineFixture, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(AppSettingsRead, EveryKeyOrItsDefault) {
    const ReadCase& c = GetParam();
    if (c.text)
        writeSettings(c.text);

    const AppSettings settings = CurrentAppSettings();

    EXPECT_EQ(settings.createLog, c.createLog);
    EXPECT_EQ(settings.folderPath, c.folderPath);
    EXPECT_EQ(settings.notifyFailures, c.notifyFailures);
    EXPECT_EQ(settings.historyRuns, c.historyRuns);
    EXPECT_EQ(settings.logFault ? settings.logFault->number() : 0, c.fault);
    // A fault travels in logFault alone, so even a missing file must raise no message box.
    EXPECT_THAT(messages.shown, IsEmpty()) << "reading tells nothing";
}

// One bad key does not spoil the others. In badValues, CreateLog=1 reads as false with a fault,
// NotifyFailures=no and HistoryRuns=1001 fall back to true and 50, and FolderPath is still
// "/logs". Only CreateLog and FolderPath leave a fault when missing; optionalKeysMissing expects
// 0. The names become test names, so they must be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    , AppSettingsRead,
    ::testing::Values(
        ReadCase{"noFile", nullptr, false, std::nullopt, true, 50, err::FileMissing},
        ReadCase{"noSections", "; nothing\n", false, std::nullopt, true, 50, err::NoSections},
        ReadCase{"otherSection", "[Other]\nCreateLog=True\nFolderPath=/x\nHistoryRuns=3\n", false,
                 std::nullopt, true, 50, err::NoSuchName},
        ReadCase{"everyKey",
                 "[Application Settings]\nCreateLog=True\nFolderPath=/logs\n"
                 "NotifyFailures=False\nHistoryRuns=7\n",
                 true, "/logs", false, 7, 0},
        ReadCase{"anyCaseAndBlanks",
                 "[application settings]\ncreatelog = true\n folderpath = /logs \n"
                 "notifyfailures = false\nhistoryruns = 0\n",
                 true, "/logs", false, 0, 0},
        ReadCase{"optionalKeysMissing", "[Application Settings]\nCreateLog=False\nFolderPath=\n",
                 false, "", true, 50, 0},
        ReadCase{"noCreateLog", "[Application Settings]\nFolderPath=/logs\nHistoryRuns=9\n", false,
                 "/logs", true, 9, err::NoSuchName},
        ReadCase{"noFolderPath", "[Application Settings]\nCreateLog=True\n", true, std::nullopt,
                 true, 50, err::NoSuchName},
        ReadCase{"badValues",
                 "[Application Settings]\nCreateLog=1\nFolderPath=/logs\nNotifyFailures=no\n"
                 "HistoryRuns=1001\n",
                 false, "/logs", true, 50, 13}),
    [](const auto& info) { return std::string(info.param.name); });

// The log is written only with CreateLog on, a folder that is not empty, and no fault.
using AppSettingsTest = EngineFixture;

// The file is rewritten between the checks with no reload call, so each CurrentAppSettings has to
// notice the new text by itself.
TEST_F(AppSettingsTest, LogsOnlyWithTheSwitchOnAndAFolder) {
    EXPECT_FALSE(CurrentAppSettings().logsTo()) << "no file";
    writeSettings("[Application Settings]\nCreateLog=True\nFolderPath=\n");
    EXPECT_FALSE(CurrentAppSettings().logsTo()) << "no folder";
    writeSettings("[Application Settings]\nCreateLog=True\nFolderPath=/logs\n");
    EXPECT_TRUE(CurrentAppSettings().logsTo());
    writeSettings("[Application Settings]\nCreateLog=Yes\nFolderPath=/logs\n");
    EXPECT_FALSE(CurrentAppSettings().logsTo()) << "not a flag";
}

// The comment line, the blanks around the first "=" and the trailing section are there to show
// that a save keeps them. NotifyFailures must stay the first "=True" without blanks, because the
// outside edit below replaces the first match.
const char* const kSettings = "; the program's settings\n"
                              "[Application Settings]\n"
                              "CreateLog = False\n"
                              "FolderPath=/old/logs\n"
                              "NotifyFailures=True\n"
                              "[Extra]\n"
                              "Colour=blue\n";

// Sets the file's modification time back, as an edit made a while ago.
void editedAWhileAgo(const std::string& path) {
    const timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 60, 0}};
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class AppSettingsWrite : public EngineFixture {
protected:
    AppSettingsWrite() {
        // The hook captures this fixture, so it must not outlive it; the destructor clears it
        // before a later test can write.
        platform::SetBeforeExchangeHook([this](const std::string&) { ++replacements; });
    }
    ~AppSettingsWrite() override { platform::SetBeforeExchangeHook(nullptr); }

    int replacements = 0;
};

TEST_F(AppSettingsWrite, TheLogSwitchAndFolderAreOneReplacement) {
    const std::string path = writeSettings(kSettings);
    EXPECT_EQ(CurrentAppSettings().folderPath, "/old/logs");

    const SettingsSave save = SaveAppSettings({.createLog = true, .folderPath = "/new/logs"});

    EXPECT_TRUE(save.saved) << save.why;
    // Two keys change but the file is exchanged once, so no reader can meet the new switch beside
    // the old folder.
    EXPECT_EQ(replacements, 1);
    EXPECT_EQ(readFile(path), "; the program's settings\n"
                              "[Application Settings]\n"
                              "CreateLog = True\n"
                              "FolderPath=/new/logs\n"
                              "NotifyFailures=True\n"
                              "[Extra]\n"
                              "Colour=blue\n");
    const AppSettings now = CurrentAppSettings();
    EXPECT_TRUE(now.createLog);
    EXPECT_EQ(now.folderPath, "/new/logs");
}

TEST_F(AppSettingsWrite, AnOutsideEditOfAnotherKeyIsKept) {
    const std::string path = writeSettings(kSettings);
    // This read puts NotifyFailures=True in memory; a save that wrote its held copy back would
    // undo the edit that follows.
    EXPECT_TRUE(CurrentAppSettings().notifyFailures);
    // Another program turns the tray messages off while the window shows the settings.
    writeSettings(
        std::string(kSettings).replace(std::string(kSettings).find("=True"), 5, "=False"));
    // An edit made just now would have the save refused as another program's unfinished work, as
    // in the anotherProgramWritingIt case.
    editedAWhileAgo(path);

    const SettingsSave save = SaveAppSettings({.createLog = true, .folderPath = "/new/logs"});

    EXPECT_TRUE(save.saved) << save.why;
    const std::string text = readFile(path);
    EXPECT_NE(text.find("NotifyFailures=False\n"), std::string::npos) << text;
    EXPECT_NE(text.find("FolderPath=/new/logs\n"), std::string::npos) << text;
    EXPECT_FALSE(CurrentAppSettings().notifyFailures);
}

struct Refusal {
    const char* name;
    const char* text;   // the file before; nullptr: none
    mode_t mode;        // 0: left as written
    bool editedJustNow; // another program wrote the file after it was read
    const char* why;
};
void PrintTo(const Refusal& c, std::ostream* os) {
    *os << c.name;
}

class AppSettingsRefusal : public AppSettingsWrite,
                           public ::testing::WithParamInterface<Refusal> {};

// A refused write changes no line, not even the keys it reached before the refusal, and
// the settings held are the file's.
TEST_P(AppSettingsRefusal, LeavesTheFileAndHoldsWhatItHolds) {
    const Refusal& c = GetParam();
    const std::string path = folder.file("AppSettings.ini");
    if (c.text) {
        writeSettings(c.text);
        // The file is read before it is edited, so that the edit is newer than the settings held.
        CurrentAppSettings();
        if (c.editedJustNow)
            writeSettings(std::string(c.text) + "; edited\n");
        // Permissions come last: with mode 0444 already set, the writes above could fail.
        if (c.mode)
            std::filesystem::permissions(path, static_cast<std::filesystem::perms>(c.mode));
    }
    const std::string before = c.text ? readFile(path) : std::string();

    const SettingsSave save = SaveAppSettings({.createLog = true, .folderPath = "/new/logs"});

    EXPECT_FALSE(save.saved);
    EXPECT_EQ(save.why, c.why);
    EXPECT_EQ(replacements, 0);
    if (c.text)
        EXPECT_EQ(readFile(path), before);
    else
        EXPECT_FALSE(std::filesystem::exists(path)) << "never made";
    // The held settings are compared with a fresh read of the file, so new values left in memory
    // by the refused save would show. In noFolderPath, createLog must still be false although
    // CreateLog was there to be changed.
    const AppSettings held = CurrentAppSettings();
    const AppSettings onDisk = ReadAppSettings(path);
    EXPECT_EQ(held.createLog, onDisk.createLog);
    EXPECT_EQ(held.folderPath, onDisk.folderPath);
    EXPECT_THAT(messages.shown, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    , AppSettingsRefusal,
    ::testing::Values(Refusal{"readOnly", kSettings, 0444, false,
                              "AppSettings.ini cannot be written (Permission denied)"},
                      Refusal{"noFile", nullptr, 0, false,
                              "AppSettings.ini cannot be written (No such file or directory)"},
                      Refusal{"noFolderPath", "[Application Settings]\nCreateLog=False\n", 0, false,
                              "AppSettings.ini has no FolderPath entry"},
                      Refusal{"noSection", "[Other]\nCreateLog=False\nFolderPath=/old\n", 0, false,
                              "AppSettings.ini has no [Application Settings] section"},
                      Refusal{
                          "anotherProgramWritingIt", kSettings, 0, true,
                          "AppSettings.ini cannot be written (another program is changing it)"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
