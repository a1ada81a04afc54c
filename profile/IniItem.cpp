// SPDX-License-Identifier: MIT
#include "IniItem.h"

#include "ErrorValue.h"
#include "IniFile.h"
#include "iniSection.h"
#include "profile/PrivateProfile.h"

// Writes a single entry through its section to the section's file, once both parent links are
// known to be set, and passes on the write's result.
bool IniItem::Save() const {
    if (Parent == nullptr || Parent->Parent == nullptr)
        throw ErrorValue(err::Deleted, "IniItem.Save", "Entry '" + Name + "' belongs to no file");
    const IniFile& file = *Parent->Parent;
    return platform::WritePrivateProfileStringA(Parent->Name, Name, Value, file.Name(),
                                                file.missingFile());
}
