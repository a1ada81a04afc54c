// SPDX-License-Identifier: MIT
#include "iniSection.h"

#include "ErrorValue.h"
#include "IniFile.h"
#include "profile/PrivateProfile.h"
#include "profile/text/AsciiCase.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace profile_detail {

void throwOverflow(const char* source, const std::string& description) {
    throw ErrorValue(err::Overflow, source, description);
}

void requirePieces(std::size_t count, const char* source, const char* what,
                   const std::string& owner) {
    // Loading counts pieces in 16 bits, empty ones included.
    constexpr std::size_t maxPieces = 32767;
    if (count > maxPieces)
        throwOverflow(source, std::string("More than 32,767 ") + what + " '" + owner + "'");
}

void splitPieces(std::string_view text, std::vector<std::string_view>& pieces) {
    pieces.clear();
    for (;;) {
        const std::size_t nul = text.find('\0');
        pieces.push_back(text.substr(0, nul));
        if (nul == std::string_view::npos)
            return;
        text.remove_prefix(nul + 1);
    }
}

void requireReadable(const char* source, const std::string& path) {
    if (const int code = platform::GetLastError(); code != 0)
        throw ErrorValue(code, source,
                         "Unable to read INI file '" + path + "': " + platform::ErrorText(code));
}

} // namespace profile_detail

namespace {

using platform::foldedAscii;

std::string_view trimSpaces(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

} // namespace

iniSection::iniSection() = default;
iniSection::~iniSection() = default;

void iniSection::requireLive(const char* source) const {
    if (deleted_)
        throw ErrorValue(err::Deleted, source, "Section '" + Name + "' was deleted");
}

std::int32_t iniSection::Count() const {
    requireLive("iniSection.Count");
    return static_cast<std::int32_t>(items_.size());
}

void iniSection::Delete() {
    items_.clear();
    byKey_.clear();
    slots_.clear();
    indexed_ = false;
    deleted_ = true;
}

std::size_t iniSection::checkedIndex(std::int32_t position, const char* source) const {
    requireLive(source);
    if (position < 1 || static_cast<std::size_t>(position) > items_.size())
        throw ErrorValue(err::OutOfRange, source,
                         "Position " + std::to_string(position) + " is outside 1 to " +
                             std::to_string(items_.size()) + " in section '" + Name + "'");
    return static_cast<std::size_t>(position - 1);
}

IniItem* iniSection::lookup(std::string_view key) const {
    if (indexed_) {
        const auto found = byKey_.find(foldedAscii(key));
        return found == byKey_.end() ? nullptr : found->second;
    }
    for (IniItem* item : items_)
        if (platform::equalsFolded(item->Name, key))
            return item;
    return nullptr;
}

IniItem* iniSection::findKey(const std::string& key, const char* source) const {
    requireLive(source);
    IniItem* found = lookup(key);
    if (!found)
        throw ErrorValue(err::NoSuchName, source,
                         "No entry named '" + key + "' in section '" + Name + "'");
    return found;
}

std::size_t iniSection::indexOf(const IniItem* item) const {
    return static_cast<std::size_t>(std::find(items_.begin(), items_.end(), item) - items_.begin());
}

IniItem& iniSection::Item(std::int32_t position) {
    return *items_[checkedIndex(position, "iniSection.Item")];
}

IniItem& iniSection::Item(const std::string& key) {
    return *findKey(key, "iniSection.Item");
}

void iniSection::removeAt(std::size_t index) {
    IniItem* item = items_[index];
    if (indexed_)
        byKey_.erase(foldedAscii(item->Name));
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    // The slot stays taken until the section goes; its text need not.
    *item = IniItem{};
}

void iniSection::Remove(std::int32_t position) {
    removeAt(checkedIndex(position, "iniSection.Remove"));
}

void iniSection::Remove(const std::string& key) {
    removeAt(indexOf(findKey(key, "iniSection.Remove")));
}

IniItem& iniSection::Add(const std::string& name, const std::string& value) {
    requireLive("iniSection.Add");
    return addEntry(name, value);
}

IniItem& iniSection::addEntry(std::string_view name, std::string_view value) {
    if (IniItem* held = lookup(name)) {
        // The key is already held: the new entry takes the last place. The held object
        // is reused so that a reference a caller still has never dangles.
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(indexOf(held)));
        held->Name = name;
        held->Value = value;
        items_.push_back(held);
        return *held;
    }
    IniItem* added = slots_.take();
    added->Name = name;
    added->Value = value;
    added->Parent = this;
    items_.push_back(added);
    if (indexed_) {
        byKey_.emplace(foldedAscii(name), added);
    } else if (items_.size() > kIndexFrom) {
        for (IniItem* item : items_)
            byKey_.emplace(foldedAscii(item->Name), item);
        indexed_ = true;
    }
    return *added;
}

std::optional<std::string> iniSection::BuildSectionString() const {
    if (deleted_)
        return std::nullopt;
    std::string block;
    for (const auto& item : items_) {
        block += item->Name;
        block += '=';
        block += item->Value;
        block += '\0';
    }
    block += '\0';
    return block;
}

void iniSection::Save() const {
    if (Parent == nullptr)
        throw ErrorValue(err::Deleted, "iniSection.Save",
                         "Section '" + Name + "' belongs to no file");
    // A NUL would end its line early in the block, and the rest would be saved as a line
    // of its own: such an entry is refused before anything is written.
    const bool holdsNul = std::any_of(items_.begin(), items_.end(), [](const IniItem* item) {
        return item->Name.find('\0') != std::string::npos ||
               item->Value.find('\0') != std::string::npos;
    });
    const std::optional<std::string> block = BuildSectionString();
    const bool written =
        !holdsNul && platform::WritePrivateProfileSectionA(Name, block ? block->c_str() : nullptr,
                                                           Parent->Name(), Parent->missingFile());
    if (!written) {
        const int code = holdsNul ? EINVAL : platform::GetLastError();
        throw ErrorValue(code, "iniSection.Save", "Unable to save INI file section '" + Name + "'");
    }
}

void iniSection::Initialize() {
    if (Parent == nullptr)
        throw ErrorValue(err::Deleted, "iniSection.Initialize",
                         "Section '" + Name + "' belongs to no file");
    requireLive("iniSection.Initialize");
    const std::string& path = Parent->Name();
    // One buffer serves every section of a load; sections are read one after another.
    thread_local std::string buffer;
    const std::string_view text = profile_detail::fetchGrowing(
        [&](char* data, std::uint32_t size) {
            return platform::GetPrivateProfileSectionA(Name, data, size, path);
        },
        buffer, "iniSection.Initialize", path);
    if (text.empty())
        return;
    // Drop the NUL that ends the last line.
    thread_local std::vector<std::string_view> lines;
    profile_detail::splitPieces(text.size() > 1 ? text.substr(0, text.size() - 1) : text, lines);
    addLines(lines);
}

void iniSection::addLines(const std::vector<std::string_view>& lines) {
    profile_detail::requirePieces(lines.size(), "iniSection.Initialize", "lines in section", Name);
    items_.reserve(items_.size() + lines.size());
    slots_.reserve(lines.size());
    for (const std::string_view line : lines) {
        if (line.empty())
            continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            const std::string_view whole = trimSpaces(line);
            addEntry(whole, whole);
        } else {
            addEntry(trimSpaces(line.substr(0, eq)), trimSpaces(line.substr(eq + 1)));
        }
    }
}

iniSection::iterator iniSection::begin() {
    requireLive("iniSection.Enumerate");
    return iterator(items_.begin());
}

iniSection::iterator iniSection::end() {
    requireLive("iniSection.Enumerate");
    return iterator(items_.end());
}

iniSection::const_iterator iniSection::begin() const {
    requireLive("iniSection.Enumerate");
    return const_iterator(items_.cbegin());
}

iniSection::const_iterator iniSection::end() const {
    requireLive("iniSection.Enumerate");
    return const_iterator(items_.cend());
}
