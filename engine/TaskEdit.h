// SPDX-License-Identifier: MIT
#pragma once

#include "profile/IniFile.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Changes to the jobs of a task file, as the editor makes them. Each change is one
// replace of the file, so a failure leaves the file as it was; none of them changes the
// IniFile it is given: load the file again to see the change.

// The keys of a job in the order of the editor's fields on screen.
inline constexpr std::array<const char*, 10> kJobKeys{
    "CommandLine", "WindowMode", "Monday",   "Tuesday", "Wednesday",
    "Thursday",    "Friday",     "Saturday", "Sunday",  "HasRunToday"};

// A job's entries, key and value, in the order they are written.
using JobEntries = std::vector<std::pair<std::string, std::string>>;

// Why a text cannot be a job's description.
struct DescriptionFault {
    enum Kind {
        Blank,     // nothing but spaces and tabs
        LineBreak, // a CR, LF or NUL, which no section line can keep
        Character, // `character`: "=" anywhere, or "[" or ";" first after blanks (atStart)
        Taken,     // another job has the name, in any letter case
    } kind;
    char character = 0;
    bool atStart = false;
};

// What stops the description naming a job by itself, checked in the order of the kinds
// above; nullopt when nothing does. The run log keys each start by the description, so it
// must read back as an entry's key.
std::optional<DescriptionFault> DescriptionFaultOf(std::string_view description);

// The same, then Taken when a job of tasks other than `own` (the job being renamed, which
// may change its name in letter case alone; nullptr for a new job) has the name.
std::optional<DescriptionFault> DescriptionFaultOf(std::string_view description, IniFile& tasks,
                                                   const iniSection* own);

// Why a job's entries cannot be written as they stand; what is wrong with their values is
// JobFaultsOf's.
struct EntryFault {
    enum Kind {
        LineBreak, // the value of `key` holds a CR, LF or NUL, which no entry line can keep
    } kind;
    std::string key;
};

// The first entry, in the given order, whose value holds a line break; nullopt when the
// entries can be written.
std::optional<EntryFault> EntryFaultOf(const JobEntries& entries);

// Appends the job `name` after every other job with its entries in the given order. The
// name must be free (DescriptionFaultOf). Throws ErrorValue with the system's error and
// "Unable to save INI file section '<name>'" when the write fails: EINVAL when an entry
// cannot stand on one line, ENOENT when the task file is gone (it is never created).
void AddJob(IniFile& tasks, const std::string& name, const JobEntries& entries);

// Writes the entries into the job in place: each key the job holds takes its new value
// where it stands, a key it lacks comes after its entries, and entries of other keys stay.
// Throws as AddJob.
void SaveJob(IniFile& tasks, const iniSection& job, const JobEntries& entries);

// Removes the job and appends it as `newName` with exactly the given entries, in one
// write: no failure can leave the file without the job under either name. Throws as
// AddJob.
void RenameJob(IniFile& tasks, const iniSection& job, const std::string& newName,
               const JobEntries& entries);

// Removes the job of that name (any letter case) from the file. Error 5, writing nothing,
// when tasks holds no such job; otherwise throws as AddJob.
void DeleteJob(IniFile& tasks, const std::string& name);
