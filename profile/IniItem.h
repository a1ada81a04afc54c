// SPDX-License-Identifier: MIT
#pragma once

#include <string>

class iniSection;

// One key=value entry of a section. Assigning Value changes memory only.
class IniItem {
public:
    std::string Name; // the key
    std::string Value;
    iniSection* Parent = nullptr; // the owning section; not owned

    // Writes this one key into the file of its section (no other entry is touched).
    // Returns false when the write failed; callers may ignore it. Error 91 when the
    // entry belongs to no section or the section to no file.
    bool Save() const;
};
