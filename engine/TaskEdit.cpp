// SPDX-License-Identifier: MIT
#include "TaskEdit.h"

#include "platform/ProgramFolder.h"
#include "profile/ErrorValue.h"
#include "profile/PrivateProfile.h"
#include "profile/text/AsciiCase.h"
#include "profile/text/ProfileText.h"

#include <cerrno>

namespace {

// The text without the given blanks around it. Callers name them, since they differ by
// rule: the file reads a value back without spaces alone (as profile/iniSection.cpp strips
// them), while a description of tabs shows the user nothing and so counts as blank.
std::string_view trimmedOf(std::string_view text, std::string_view blanks) {
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

[[noreturn]] void throwWriteFailure(int code, const char* source, const std::string& name) {
    throw ErrorValue(code, source, "Unable to save INI file section '" + name + "'");
}

// The section block of the entries: "key=value" and a NUL each, then one more NUL.
// EINVAL, before anything is written, for an entry a NUL would cut.
std::string blockOf(const JobEntries& entries, const char* source, const std::string& name) {
    std::string block;
    for (const auto& [key, value] : entries) {
        if (key.find('\0') != std::string::npos || value.find('\0') != std::string::npos)
            throwWriteFailure(EINVAL, source, name);
        block += key;
        block += '=';
        block += value;
        block += '\0';
    }
    block += '\0';
    return block;
}

// The writes that `write` makes to the task file, held and then replaced in one step. A
// task file that is gone (moved away, a link without its target) is not made again
// holding this one job: ENOENT.
template <class Write>
void writeOnce(IniFile& tasks, const char* source, const std::string& name, Write write) {
    const std::string& path = tasks.Name();
    if (!platform::FileExists(path))
        throwWriteFailure(ENOENT, source, name);
    platform::ProfileWriteBatch batch(path);
    if (!write(path) || !batch.commit())
        throwWriteFailure(platform::GetLastError(), source, name);
}

} // namespace

std::optional<DescriptionFault> DescriptionFaultOf(std::string_view description) {
    const std::string_view visible = trimmedOf(description, " \t");
    if (visible.empty())
        return DescriptionFault{DescriptionFault::Blank};
    if (!platform::isSingleLine(description))
        return DescriptionFault{DescriptionFault::LineBreak};
    if (description.find('=') != std::string_view::npos)
        return DescriptionFault{DescriptionFault::Character, '='};
    if (visible.front() == '[' || visible.front() == ';')
        return DescriptionFault{DescriptionFault::Character, visible.front(), true};
    return std::nullopt;
}

std::optional<DescriptionFault> DescriptionFaultOf(std::string_view description, IniFile& tasks,
                                                   const iniSection* own) {
    if (auto fault = DescriptionFaultOf(description))
        return fault;
    for (const iniSection& job : tasks)
        if (&job != own && !job.isDeleted() && platform::equalsFolded(job.Name, description))
            return DescriptionFault{DescriptionFault::Taken};
    return std::nullopt;
}

std::optional<EntryFault> EntryFaultOf(const JobEntries& entries) {
    for (const auto& [key, value] : entries)
        if (!platform::isSingleLine(value))
            return EntryFault{EntryFault::LineBreak, key};
    return std::nullopt;
}

void AddJob(IniFile& tasks, const std::string& name, const JobEntries& entries) {
    const std::string block = blockOf(entries, "TaskEdit.AddJob", name);
    writeOnce(tasks, "TaskEdit.AddJob", name, [&](const std::string& path) {
        return platform::WritePrivateProfileSectionA(name, block.c_str(), path);
    });
}

void SaveJob(IniFile& tasks, const iniSection& job, const JobEntries& entries) {
    JobEntries merged;
    std::vector<bool> placed(entries.size(), false);
    for (const IniItem& held : job) {
        std::string value = held.Value;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (!placed[i] && platform::equalsFolded(entries[i].first, held.Name)) {
                value = entries[i].second;
                placed[i] = true;
            }
        }
        merged.emplace_back(held.Name, std::move(value));
    }
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!placed[i])
            merged.push_back(entries[i]);
    const std::string block = blockOf(merged, "TaskEdit.SaveJob", job.Name);
    writeOnce(tasks, "TaskEdit.SaveJob", job.Name, [&](const std::string& path) {
        return platform::WritePrivateProfileSectionA(job.Name, block.c_str(), path);
    });
}

void RenameJob(IniFile& tasks, const iniSection& job, const std::string& newName,
               const JobEntries& entries) {
    const std::string block = blockOf(entries, "TaskEdit.RenameJob", newName);
    // Both writes go into the one held image; only its replace reaches the disk.
    writeOnce(tasks, "TaskEdit.RenameJob", newName, [&](const std::string& path) {
        return platform::WritePrivateProfileSectionA(job.Name, nullptr, path) &&
               platform::WritePrivateProfileSectionA(newName, block.c_str(), path);
    });
}

void DeleteJob(IniFile& tasks, const std::string& name) {
    const std::string held = tasks.Item(name).Name;
    writeOnce(tasks, "TaskEdit.DeleteJob", held, [&](const std::string& path) {
        return platform::WritePrivateProfileSectionA(held, nullptr, path);
    });
}
