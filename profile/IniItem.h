// SPDX-License-Identifier: MIT
#pragma once

#include "EntryText.h"

class iniSection;

// One key=value entry of a section. Assigning Value changes memory only. Name and Value
// read and assign as text (EntryText: a std::string's reading side in a quarter of its room).
class IniItem {
public:
    EntryText Name; // the key
    EntryText Value;
    iniSection* Parent = nullptr; // the owning section; not owned

    // Writes this one key into the file of its section (no other entry is touched).
    // Returns false when the write failed; callers may ignore it. Error 91 when the
    // entry belongs to no section or the section to no file.
    bool Save() const;
};
