// SPDX-License-Identifier: MIT
#pragma once

#include <string>

class iniSection;

// One key=value entry of a section. Assigning Value changes memory only.
class IniItem {
public:
    std::string Name;            // the key
    std::string Value;
    iniSection* Parent = nullptr; // the owning section; not owned

    // Writes this one key into the file (no other entry is touched). The result of the
    // write goes unexamined by callers; returns false when the write failed.
    bool Save() const;
};
