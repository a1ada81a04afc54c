// SPDX-License-Identifier: MIT
#include "modmain.h"

#include "DateTimeText.h"
#include "EngineObserver.h"
#include "JobResults.h"
#include "RunHistory.h"
#include "modTime.h"
#include "platform/ProgramFolder.h"
#include "profile/ErrorValue.h"
#include "profile/PrivateProfile.h"

std::unique_ptr<IniFile> gTaskFile;

namespace {

const std::string kTaskFileName = "Ticklane.ini";

EngineNotice unknownError(const ErrorValue& e) {
    return {"Unknown error",
            "An unknown error (#" + std::to_string(e.number()) + ") with the error description " +
                kLineBreak + "\"" + e.description() + "\"" + kLineBreak + "occurred.",
            EngineNotice::Weight::Error};
}

// Reads the task file at path into a fresh object held by target. Throws FileMissing
// (target untouched), NoSections (target holds the empty object) or the read's failure.
void readTaskFile(std::unique_ptr<IniFile>& target, const std::string& path) {
    if (!platform::FileExists(path))
        throw ErrorValue(err::FileMissing, "LoadTaskFile", "The task file was not found");
    target = std::make_unique<IniFile>();
    target->setMustExist(true); // a save never makes a new task file of what memory holds
    target->setName(path);
    if (target->Count() < 1)
        throw ErrorValue(err::NoSections, "LoadTaskFile", "The task file has no sections");
}

// A rewrite in place that was cut off left the old text in a copy beside the file, which
// may now be torn: the user decides which text is right. The jobs load all the same.
void warnOfInterruptedWrite(const std::string& path) {
    const std::vector<std::string> copies = platform::InterruptedWriteCopiesOf(path);
    if (copies.empty())
        return;
    std::string names;
    for (const std::string& copy : copies)
        names += copy + kLineBreak;
    TellLoadWarned({"Interrupted write",
                    "A write of the Ticklane.INI was interrupted. Its text from before that "
                    "write is kept in" +
                        kLineBreak + names + kLineBreak +
                        "Compare it with the Ticklane.INI, keep the right text in the "
                        "Ticklane.INI and remove the copy."});
}

} // namespace

std::string TaskFilePath() {
    return platform::ProgramFolder() + "/" + kTaskFileName;
}

namespace {

// The results follow the task file: read from beside it at its first load, and kept to its
// jobs at every later one, so that a job renamed or deleted loses its record. Before the
// list is filled, so that the window finds each job's result as its row is added.
void followResults(IniFile& file) {
    std::vector<std::string> jobs;
    const std::int32_t count = file.Count();
    for (std::int32_t i = 1; i <= count; ++i) {
        try {
            jobs.push_back(file.Item(i).Name);
        } catch (const std::exception&) {
        }
    }
    const std::string path = ResultsFilePathFor(file.Name());
    if (JobResultsFile() != path)
        LoadJobResults(path, jobs);
    else
        PruneJobResults(jobs);
    // The history follows the same way, kept to the number of runs the settings ask for.
    const std::string history = RunHistoryPathFor(file.Name());
    const int runs = CurrentAppSettings().historyRuns;
    if (RunHistoryFile() != history)
        LoadRunHistory(history, jobs, runs);
    else
        PruneRunHistory(jobs, runs);
}

// What every load that went through does with the task file now in gTaskFile, whatever it
// tells: the results and the history follow it, the observers hear of its jobs, and the
// tick plans the coming minute's start anew for them.
void adoptTaskFile() {
    followResults(*gTaskFile);
    FillSectionList(*gTaskFile);
    PlanExtraTick();
}

// LoadTaskFile, with a file without jobs loaded as it is when emptyLoads.
bool loadTaskFile(bool emptyLoads) {
    const std::string folder = platform::ProgramFolder();
    try {
        readTaskFile(gTaskFile, TaskFilePath());
        adoptTaskFile();
        warnOfInterruptedWrite(TaskFilePath());
        return true;
    } catch (const std::exception& failure) {
        const ErrorValue e = errorValueOf(failure);
        if (e.number() == err::FileMissing) {
            TellLoadFailed({"File not found", "The Ticklane.INI was not found in " + kLineBreak +
                                                  folder + kLineBreak + kLineBreak +
                                                  "folder. The application cannot continue."});
        } else if (e.number() == err::NoSections) {
            if (emptyLoads && gTaskFile) {
                adoptTaskFile();
                return true;
            }
            TellLoadFailed({"No Sections found", "No sections were defined in the Ticklane.INI "
                                                 "file. " +
                                                     kLineBreak + kLineBreak +
                                                     "The application cannot continue."});
        } else {
            TellLoadFailed(unknownError(e));
        }
        return false;
    }
}

} // namespace

bool LoadTaskFile() {
    return loadTaskFile(false);
}

bool LoadTaskFileAtStart() {
    return loadTaskFile(true);
}

bool LoadTaskFileAsOnDisk() {
    std::unique_ptr<IniFile> loaded;
    try {
        readTaskFile(loaded, TaskFilePath());
    } catch (const std::exception& failure) {
        if (errorValueOf(failure).number() != err::NoSections)
            return false;
    }
    gTaskFile = std::move(loaded);
    adoptTaskFile();
    return true;
}

QuietLoad LoadTaskFileQuietly() {
    try {
        std::unique_ptr<IniFile> loaded;
        readTaskFile(loaded, TaskFilePath());
        gTaskFile = std::move(loaded);
        adoptTaskFile();
        return {};
    } catch (const std::exception& failure) {
        const ErrorValue e = errorValueOf(failure);
        if (e.number() == err::FileMissing)
            return {"the file is gone"};
        if (e.number() == err::NoSections)
            return {"no sections are defined", true};
        return {e.description()};
    }
}

void FillSectionList(IniFile& file) {
    if (engine_observers::subscribed().empty())
        return; // no one to list them for
    std::vector<std::string_view> descriptions;
    const std::int32_t count = file.Count();
    descriptions.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (std::int32_t i = 1; i <= count; ++i) {
        try {
            descriptions.push_back(file.Item(i).Name);
        } catch (const std::exception&) {
            // A job that cannot be listed is left out; the others still are.
        }
    }
    TellObservers([&](EngineObserver& observer) { observer.jobsLoaded(descriptions); });
}

bool ReadLogSettings(std::string& folder) {
    const AppSettings settings = CurrentAppSettings();
    if (!settings.logFault || settings.logFault->number() == 13)
        folder = *settings.folderPath;
    if (!settings.logFault)
        return settings.createLog;
    const ErrorValue& e = *settings.logFault;
    const bool missing = e.number() == err::FileMissing;
    if (missing)
        TellSettingsNotRead({"File not found",
                             "The AppSettings.INI was not found in " + kLineBreak +
                                 platform::ProgramFolder() + kLineBreak + "folder. " + kLineBreak +
                                 kLineBreak + "Log capabilities will be disabled."},
                            missing);
    else if (e.number() == err::NoSections)
        TellSettingsNotRead({"No Sections found", "No sections were defined in the AppSettings.INI "
                                                  "file. " +
                                                      kLineBreak + kLineBreak +
                                                      " Log capabilities will be disabled."},
                            missing);
    else
        TellSettingsNotRead(unknownError(e), missing);
    return false;
}

void WriteLogEntry(const platform::DateTime& when, const std::string& description,
                   const std::string& entryText) {
    const AppSettings settings = CurrentAppSettings();
    // An empty folder would put the log at the root of the file system: no log then.
    if (!settings.logsTo())
        return;
    try {
        IniFile log;
        log.setName(*settings.folderPath + "/log-" + FormatLogDate(when) + ".txt");
        log.Add(DefaultDateTimeText(when), description, entryText);
        log.Save();
    } catch (const std::exception&) {
        // The run log is unattended: a failing entry is skipped and the tick goes on.
    }
}
