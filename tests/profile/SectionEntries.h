// SPDX-License-Identifier: MIT
#pragma once

#include "profile/IniFile.h"

#include <string>
#include <utility>
#include <vector>

using Entries = std::vector<std::pair<std::string, std::string>>;

// A section's entries as key and value, in the section's order.
inline Entries entriesOf(const iniSection& section) {
    Entries entries;
    for (const IniItem& item : section)
        entries.emplace_back(item.Name, item.Value);
    return entries;
}
