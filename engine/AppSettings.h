// SPDX-License-Identifier: MIT
#pragma once

#include "RunHistory.h"
#include "platform/FileService.h"
#include "profile/ErrorValue.h"

#include <optional>
#include <string>

// The program's own settings: the "Application Settings" section of AppSettings.ini beside
// the program. The file, its section and its keys must exist beforehand: nothing here ever
// creates them.
struct AppSettings {
    // CreateLog: the run log is written only when it reads as True.
    bool createLog = false;
    // FolderPath, as the file holds it; nullopt when it cannot be read.
    std::optional<std::string> folderPath;
    // NotifyFailures: false only when it reads as False.
    bool notifyFailures = true;
    // HistoryRuns, 0 to 1,000; kDefaultHistoryRuns when it does not read as such a number.
    int historyRuns = kDefaultHistoryRuns;
    // Why the log settings (CreateLog and FolderPath) do not read: the first failure on the
    // way from the file to its CreateLog value, nullopt when both read. errFileMissing and
    // errNoSections for a missing file and one without sections, error 13 for a CreateLog
    // that is not a flag (FolderPath read all the same), else the read's own failure.
    std::optional<ErrorValue> logFault;
    // The version of the file read; nullopt when there was none.
    std::optional<platform::FileIdentity> version;

    // Whether the run log is written, and where: on, with a folder that is not empty.
    bool logsTo() const { return !logFault && createLog && folderPath && !folderPath->empty(); }
};

// The path of AppSettings.ini in the program's folder.
std::string AppSettingsPath();

// Reads the settings file at path. Never throws; a failure is in logFault and leaves the
// other keys at their defaults.
AppSettings ReadAppSettings(const std::string& path);

// The settings as the program holds them, one object for every reader: read at the first
// use and read again only once the file is another version than the one read (another
// program's edit, our own save), so that a change applies to the next use.
AppSettings CurrentAppSettings();

// The log settings a save changes; a key left empty keeps its value in the file.
struct AppSettingsChange {
    std::optional<bool> createLog;
    std::optional<std::string> folderPath;
};

// How a save ended: saved, or why not ("AppSettings.ini cannot be written (Permission
// denied)").
struct SettingsSave {
    bool saved = false;
    std::string why;
};

// Writes every key of the change in one replacement of the file, each over its line as the
// file now holds it, so that another program's edit of any other line is kept. Refuses, the
// file left as it was, when the file, its section or one of the keys is missing, when
// another program is changing the file just then, or when the write fails. Whatever the
// outcome, CurrentAppSettings is then what the file holds.
SettingsSave SaveAppSettings(const AppSettingsChange& change);

// Sets one existing key of the section as SaveAppSettings does; false when it did not go
// through.
bool SaveAppSetting(const std::string& key, const std::string& value);
