// SPDX-License-Identifier: MIT
#include "AppSettings.h"

#include "Flag.h"
#include "platform/ProgramFolder.h"
#include "profile/IniFile.h"
#include "profile/PrivateProfile.h"

#include <cerrno>
#include <utility>
#include <vector>

namespace {

const std::string kSettingsFileName = "AppSettings.ini";
const std::string kSettingsSection = "Application Settings";
const std::string kCreateLog = "CreateLog";
const std::string kFolderPath = "FolderPath";
const std::string kNotifyFailures = "NotifyFailures";
const std::string kHistoryRuns = "HistoryRuns";

// The value of the key, or nullopt with the lookup's failure kept in fault when none came
// before it.
std::optional<std::string> valueOf(iniSection& section, const std::string& key,
                                   std::optional<ErrorValue>* fault) {
    try {
        return std::string(section.Item(key).Value);
    } catch (const std::exception& failure) {
        if (fault && !*fault)
            *fault = errorValueOf(failure);
        return std::nullopt;
    }
}

// The settings as the program holds them, and the moment they were read.
struct Held {
    bool valid = false;
    std::string path;
    AppSettings settings;
    timespec readAt{};
};

Held& held() {
    static Held kept;
    return kept;
}

// Whether the file at the held path may be another version than the one read. File times
// are coarse: a same-size rewrite soon after the read can keep the time read, so a version
// changed within two seconds of the read is read again.
bool mayHaveChanged(const Held& h) {
    const std::optional<platform::FileIdentity> now = platform::FileIdentityOf(h.path);
    if (now != h.settings.version)
        return true;
    if (!now)
        return false;
    constexpr std::int64_t kMarginSeconds = 2;
    const std::int64_t limit = h.readAt.tv_sec - kMarginSeconds;
    return !(now->mtimeSeconds < limit ||
             (now->mtimeSeconds == limit && now->mtimeNanoseconds < h.readAt.tv_nsec));
}

std::string cannotBeWritten(int error) {
    const std::string why = error == EAGAIN || error == ESTALE ? "another program is changing it"
                                                               : platform::ErrorText(error);
    return kSettingsFileName + " cannot be written (" + why + ")";
}

using Entries = std::vector<std::pair<std::string, std::string>>;

// The section's entry of that key; nullptr when there is none.
IniItem* entryOf(iniSection& section, const std::string& key) {
    try {
        return &section.Item(key);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Sets each key to its value in one batch: one replacement of the file, or none. Returns
// why not; empty once the file holds them.
std::string refusalOf(const std::string& path, const Entries& entries) {
    if (!platform::FileExists(path))
        return cannotBeWritten(ENOENT);
    platform::ProfileWriteBatch batch(path, platform::MissingFile::Fail);
    IniFile settings;
    settings.setMustExist(true);
    settings.setName(path);
    iniSection* section = nullptr;
    try {
        section = &settings.Item(kSettingsSection);
    } catch (const std::exception&) {
        return kSettingsFileName + " has no [" + kSettingsSection + "] section";
    }
    for (const auto& [key, value] : entries) {
        IniItem* item = entryOf(*section, key);
        if (!item)
            return kSettingsFileName + " has no " + key + " entry";
        item->Value = value;
        if (!item->Save())
            return cannotBeWritten(platform::GetLastError());
    }
    return batch.commit() ? std::string() : cannotBeWritten(platform::GetLastError());
}

SettingsSave writeEntries(const Entries& entries) {
    SettingsSave result;
    try {
        result.why = refusalOf(AppSettingsPath(), entries);
    } catch (const std::exception& failure) {
        result.why =
            kSettingsFileName + " cannot be written (" + errorValueOf(failure).description() + ")";
    }
    result.saved = result.why.empty();
    // What the file holds now, whatever came of the write.
    held().valid = false;
    return result;
}

} // namespace

std::string AppSettingsPath() {
    return platform::ProgramFolder() + "/" + kSettingsFileName;
}

AppSettings ReadAppSettings(const std::string& path) {
    AppSettings settings;
    // Taken before the read: a change during it shows as another version afterwards.
    settings.version = platform::FileIdentityOf(path);
    std::optional<ErrorValue>& fault = settings.logFault;
    try {
        if (!platform::FileExists(path))
            throw ErrorValue(err::FileMissing, "ReadLogSettings",
                             "The settings file was not found");
        IniFile file;
        file.setName(path);
        if (file.Count() < 1)
            throw ErrorValue(err::NoSections, "ReadLogSettings",
                             "The settings file has no sections");
        iniSection& section = file.Item(kSettingsSection);
        const std::optional<std::string> createLog = valueOf(section, kCreateLog, &fault);
        settings.folderPath = valueOf(section, kFolderPath, &fault);
        if (createLog) {
            const std::optional<bool> flag = ReadFlag(*createLog);
            if (!flag && !fault)
                fault = ErrorValue(13, "ReadLogSettings", "Type mismatch");
            settings.createLog = flag.value_or(false);
        }
        if (const auto notify = valueOf(section, kNotifyFailures, nullptr))
            settings.notifyFailures = ReadFlag(*notify).value_or(true);
        if (const auto runs = valueOf(section, kHistoryRuns, nullptr))
            settings.historyRuns = ReadHistoryRunsValue(*runs).value_or(kDefaultHistoryRuns);
    } catch (const std::exception& failure) {
        fault = errorValueOf(failure);
    }
    return settings;
}

AppSettings CurrentAppSettings() {
    Held& h = held();
    const std::string path = AppSettingsPath();
    if (!h.valid || h.path != path || mayHaveChanged(h)) {
        h.path = path;
        h.readAt = platform::WallClockNow();
        h.settings = ReadAppSettings(path);
        h.valid = true;
    }
    return h.settings;
}

SettingsSave SaveAppSettings(const AppSettingsChange& change) {
    std::vector<std::pair<std::string, std::string>> entries;
    if (change.createLog)
        entries.emplace_back(kCreateLog, FlagText(*change.createLog));
    if (change.folderPath)
        entries.emplace_back(kFolderPath, *change.folderPath);
    return writeEntries(entries);
}

bool SaveAppSetting(const std::string& key, const std::string& value) {
    return writeEntries({{key, value}}).saved;
}
