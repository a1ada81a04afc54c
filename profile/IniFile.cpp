// SPDX-License-Identifier: MIT
#include "IniFile.h"

#include "ErrorValue.h"
#include "platform/AsciiCase.h"
#include "platform/PrivateProfile.h"

#include <algorithm>

using platform::foldedAscii;

IniFile::IniFile() = default;
IniFile::~IniFile() = default;

const std::string& IniFile::Name() const {
    return name_;
}

void IniFile::setName(const std::string& path) {
    name_ = path;
    if (!name_.empty())
        LoadSectionNames();
}

void IniFile::LoadSectionNames() {
    // Every section is read from the same file: let the platform check it once.
    const platform::ProfileReadScope scope(name_);
    std::string buffer;
    const std::string_view text = profile_detail::fetchGrowing(
        [this](char* data, std::uint32_t size) {
            return platform::GetPrivateProfileSectionNamesA(data, size, name_);
        },
        buffer, "IniFile.LoadSectionNames", name_);
    if (text.empty())
        return;
    // Drop the NUL that ends the last name.
    const std::string_view names = text.substr(0, text.size() - 1);
    profile_detail::forEachPiece(names, "IniFile.LoadSectionNames", "section names in file", name_,
                                 [this](std::string_view name) {
                                     if (!name.empty())
                                         AddSection(std::string(name), false);
                                 });
}

iniSection& IniFile::AddSection(const std::string& name, bool isNew) {
    std::string key = foldedAscii(name);
    // A name already held (in any case) returns that section untouched and unread: this
    // is how Add finds a section and how a later duplicate in the file is dropped.
    if (const auto held = byName_.find(key); held != byName_.end())
        return *held->second;
    auto section = std::make_unique<iniSection>();
    section->Name = name;
    section->Parent = this;
    if (!isNew)
        section->Initialize();
    iniSection& added = *section;
    sections_.push_back(std::move(section));
    byName_.emplace(std::move(key), &added);
    return added;
}

iniSection& IniFile::Add(const std::string& section) {
    return AddSection(section, true);
}

iniSection& IniFile::Add(const std::string& section, const std::string& item,
                         const std::string& value) {
    iniSection& held = AddSection(section, true);
    held.Add(item, value);
    return held;
}

std::size_t IniFile::checkedIndex(std::int32_t position, const char* source) const {
    if (position < 1 || static_cast<std::size_t>(position) > sections_.size())
        throw ErrorValue(err::OutOfRange, source,
                         "Position " + std::to_string(position) + " is outside 1 to " +
                             std::to_string(sections_.size()) + " in file '" + name_ + "'");
    return static_cast<std::size_t>(position - 1);
}

iniSection& IniFile::Item(std::int32_t position) {
    return *sections_[checkedIndex(position, "IniFile.Item")];
}

iniSection& IniFile::Item(const std::string& name) {
    const auto found = byName_.find(foldedAscii(name));
    if (found == byName_.end())
        throw ErrorValue(err::NoSuchName, "IniFile.Item",
                         "No section named '" + name + "' in file '" + name_ + "'");
    return *found->second;
}

std::int32_t IniFile::Count() const {
    return static_cast<std::int32_t>(sections_.size());
}

void IniFile::Delete(std::int32_t position) {
    Item(position).Delete();
}

void IniFile::Delete(const std::string& name) {
    Item(name).Delete();
}

void IniFile::Save() {
    if (sections_.empty())
        return;
    // Every section writes into one held image of the file, replaced once at the end:
    // a failure anywhere leaves the file as it was instead of half-written.
    platform::ProfileWriteBatch batch(name_);
    for (const auto& section : sections_)
        section->Save();
    if (!batch.commit()) {
        const int code = platform::GetLastError();
        throw ErrorValue(code, "IniFile.Save",
                         "Unable to save INI file section '" + sections_.front()->Name + "'");
    }
}

void IniFile::DelSection(const std::string& name) {
    iniSection& section = Item(name);
    section.Delete();
    Save();
    byName_.erase(foldedAscii(section.Name));
    const auto at = std::find_if(
        sections_.begin(), sections_.end(),
        [&section](const std::unique_ptr<iniSection>& p) { return p.get() == &section; });
    sections_.erase(at);
}

IniFile::iterator IniFile::begin() {
    return iterator(sections_.begin());
}
IniFile::iterator IniFile::end() {
    return iterator(sections_.end());
}
IniFile::const_iterator IniFile::begin() const {
    return const_iterator(sections_.cbegin());
}
IniFile::const_iterator IniFile::end() const {
    return const_iterator(sections_.cend());
}
