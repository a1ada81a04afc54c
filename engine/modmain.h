// SPDX-License-Identifier: MIT
#pragma once

#include "AppSettings.h"
#include "platform/DateTime.h"
#include "profile/IniFile.h"

#include <memory>
#include <string>

// A line break in the texts of the program's messages: CR LF, as the messages are written.
inline const std::string kLineBreak = "\r\n";

// The task file while the program runs; replaced by every successful LoadTaskFile.
extern std::unique_ptr<IniFile> gTaskFile;

// Loads Ticklane.ini from the program's folder into a fresh gTaskFile and refills the
// job list. Returns false after telling the observers why not (loadFailed: missing file,
// no section, any other failure); a load that finds a write cut off tells loadWarned.
bool LoadTaskFile();

// LoadTaskFile for the program's start: a task file that exists but holds no job is loaded
// as it is (gTaskFile without sections, an empty job list) without a message, so that the
// first job can be added. Every other failure is told and gives false, as LoadTaskFile.
bool LoadTaskFileAtStart();

// The path of Ticklane.ini in the program's folder.
std::string TaskFilePath();

// Loads Ticklane.ini into a fresh gTaskFile and refills the job list, a file without jobs
// included, telling the user nothing: what the editor shows after its writes. A file that
// is missing or cannot be read leaves gTaskFile and the list as they were; returns false.
bool LoadTaskFileAsOnDisk();

// How a quiet load ended: reason empty when it loaded, else why not; noJobs when that is
// because the file exists and holds no job.
struct QuietLoad {
    std::string reason;
    bool noJobs = false;
};
// Loads Ticklane.ini as LoadTaskFile does, but tells the user nothing and keeps what it
// had: gTaskFile and the job list change only when the file loads with at least one
// section. The reason is empty then, or else why not ("the file is gone", "no sections are
// defined", or the read's own error text).
QuietLoad LoadTaskFileQuietly();

// Tells every observer that the jobs are the file's sections (jobsLoaded), by name in file
// order; none when the file has no section. Reports nothing else.
void FillSectionList(IniFile& file);

// Reads CreateLog (the result) and FolderPath (into folder, whenever it can be read)
// from AppSettings.ini, as CurrentAppSettings holds them. Returns false after any failure,
// which it reports to the user.
bool ReadLogSettings(std::string& folder);

// Enters a started job in the day's run log when logging is on. Reports nothing.
void WriteLogEntry(const platform::DateTime& when, const std::string& description,
                   const std::string& entryText);
