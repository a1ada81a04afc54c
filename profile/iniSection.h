// SPDX-License-Identifier: MIT
#pragma once

#include "IniItem.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class IniFile;

// One section of a profile file in memory: its name, its file and its entries in order.
// Positions are 1-based; keys match case-insensitively. Failures throw ErrorValue.
class iniSection {
public:
    std::string Name;
    IniFile* Parent = nullptr; // the owning file; not owned

    // The number of entries; error 91 when deleted.
    std::int32_t Count() const;
    // Drops every entry and marks the section deleted; the next Save removes it from the file.
    void Delete();
    // The entry at a 1-based position (error 9 outside 1..Count) or of a key (error 5);
    // error 91 when deleted.
    IniItem& Item(std::int32_t position);
    IniItem& Item(const std::string& key);
    // Removes that entry from memory only; errors as Item.
    void Remove(std::int32_t position);
    void Remove(const std::string& key);
    // Appends an entry; one of the same key is removed first, so the key moves last.
    // Memory only; error 91 when deleted.
    IniItem& Add(const std::string& name, const std::string& value);
    // Replaces the section's lines in the file with the entries held (removes the section
    // when deleted). Fails with the system's error code and "Unable to save INI file
    // section '<Name>'"; memory is unchanged.
    void Save() const;
    // Loads the section's lines from the file and adds each through Add; does not empty
    // the section first. Error 6 for more than 32,767 lines.
    void Initialize();

    bool isDeleted() const { return deleted_; }

    // Enumerate: begin()/end() iterate the entries in order as IniItem&; error 91 when
    // deleted. (Declared by the model's implementation.)

private:
    // The section block: "key=value\0" per entry, then one more NUL; nullopt when deleted.
    std::optional<std::string> BuildSectionString() const;

    bool deleted_ = false;
};
