// SPDX-License-Identifier: MIT
#pragma once

#include "iniSection.h"

#include <cstdint>
#include <string>

// The in-memory image of one profile file: its full path and its sections in file
// order, then those added later. A snapshot: the disk changes only through Save,
// DelSection or an entry's own Save. Positions are 1-based; section names match
// case-insensitively. Failures throw ErrorValue.
class IniFile {
public:
    IniFile();
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // The file's full path; empty for a new object.
    const std::string& Name() const;
    // Assigns the path and, when it is not empty, loads every section not already held
    // (a missing file loads nothing). A failure stops the load; what was appended stays.
    void setName(const std::string& path);

    // Finds or creates the section (never reading the file for it) and returns it.
    iniSection& Add(const std::string& section);
    // The same, then adds or replaces the entry item=value in it. Memory only.
    iniSection& Add(const std::string& section, const std::string& item,
                    const std::string& value = {});
    // The section at a 1-based position (error 9) or of a name (error 5).
    iniSection& Item(std::int32_t position);
    iniSection& Item(const std::string& name);
    // The number of sections held, deleted ones included.
    std::int32_t Count() const;
    // Marks that section deleted; it stays held until the next Save removes it from the file.
    void Delete(std::int32_t position);
    void Delete(const std::string& name);
    // Writes every section held, in order; stops at the first failure and rethrows it.
    void Save();
    // Deletes the named section, saves the whole file, then drops the section from memory.
    // Error 5, with nothing changed or written, when no section has that name.
    void DelSection(const std::string& name);

    // Enumerate: begin()/end() iterate the sections in order as iniSection&.
    // (Declared by the model's implementation.)

private:
    void LoadSectionNames();
    iniSection& AddSection(const std::string& name, bool isNew);
};
