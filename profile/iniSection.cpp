// SPDX-License-Identifier: MIT
#include "iniSection.h"

#include "ErrorValue.h"
#include "IniFile.h"
#include "platform/PrivateProfile.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace profile_detail {

std::string foldKey(std::string_view name)
{
    std::string key(name);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return key;
}

std::string fetchGrowing(const std::function<std::uint32_t(char*, std::uint32_t)>& read,
                         const char* source)
{
    std::uint32_t size = 1024;
    for (;;) {
        std::string buffer(size, '\0');
        const std::uint32_t count = read(buffer.data(), size);
        if (count == 0)
            return {};
        if (count != size - 2) {
            buffer.resize(std::min(count, size));
            return buffer;
        }
        if (count > std::numeric_limits<std::uint32_t>::max() / 2)
            throw ErrorValue(err::Overflow, source, "The profile text is too large to read");
        size = count * 2;
    }
}

std::vector<std::string_view> splitPieces(std::string_view text, const char* source,
                                          const std::string& what)
{
    // Loading counts pieces in 16 bits, empty ones included.
    constexpr std::size_t maxPieces = 32767;
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        if (pieces.size() == maxPieces)
            throw ErrorValue(err::Overflow, source, "More than 32,767 " + what);
        const std::size_t nul = text.find('\0', start);
        if (nul == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, nul - start));
        start = nul + 1;
    }
}

} // namespace profile_detail

namespace {

using profile_detail::foldKey;

std::string_view trimSpaces(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace

iniSection::iniSection() = default;
iniSection::~iniSection() = default;

void iniSection::requireLive(const char* source) const
{
    if (deleted_)
        throw ErrorValue(err::Deleted, source, "Section '" + Name + "' was deleted");
}

std::int32_t iniSection::Count() const
{
    requireLive("iniSection.Count");
    return static_cast<std::int32_t>(items_.size());
}

void iniSection::Delete()
{
    items_.clear();
    byKey_.clear();
    deleted_ = true;
}

std::size_t iniSection::checkedIndex(std::int32_t position, const char* source) const
{
    requireLive(source);
    if (position < 1 || static_cast<std::size_t>(position) > items_.size())
        throw ErrorValue(err::OutOfRange, source,
                         "Position " + std::to_string(position) + " is outside 1 to " +
                             std::to_string(items_.size()) + " in section '" + Name + "'");
    return static_cast<std::size_t>(position - 1);
}

IniItem* iniSection::findKey(const std::string& key, const char* source) const
{
    requireLive(source);
    const auto found = byKey_.find(foldKey(key));
    if (found == byKey_.end())
        throw ErrorValue(err::NoSuchName, source,
                         "No entry named '" + key + "' in section '" + Name + "'");
    return found->second;
}

std::size_t iniSection::indexOf(const IniItem* item) const
{
    const auto at = std::find_if(items_.begin(), items_.end(),
                                 [item](const std::unique_ptr<IniItem>& p) { return p.get() == item; });
    return static_cast<std::size_t>(at - items_.begin());
}

IniItem& iniSection::Item(std::int32_t position)
{
    return *items_[checkedIndex(position, "iniSection.Item")];
}

IniItem& iniSection::Item(const std::string& key)
{
    return *findKey(key, "iniSection.Item");
}

void iniSection::Remove(std::int32_t position)
{
    const std::size_t index = checkedIndex(position, "iniSection.Remove");
    byKey_.erase(foldKey(items_[index]->Name));
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

void iniSection::Remove(const std::string& key)
{
    const std::size_t index = indexOf(findKey(key, "iniSection.Remove"));
    byKey_.erase(foldKey(items_[index]->Name));
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

IniItem& iniSection::Add(const std::string& name, const std::string& value)
{
    requireLive("iniSection.Add");
    std::string key = foldKey(name);
    const auto held = byKey_.find(key);
    if (held != byKey_.end()) {
        // The key is already held: the new entry takes the last place. The held object
        // is reused so that a reference a caller still has never dangles.
        const std::size_t index = indexOf(held->second);
        std::unique_ptr<IniItem> item = std::move(items_[index]);
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
        item->Name = name;
        item->Value = value;
        items_.push_back(std::move(item));
        return *items_.back();
    }
    auto item = std::make_unique<IniItem>();
    item->Name = name;
    item->Value = value;
    item->Parent = this;
    IniItem& added = *item;
    items_.push_back(std::move(item));
    byKey_.emplace(std::move(key), &added);
    return added;
}

std::optional<std::string> iniSection::BuildSectionString() const
{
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

void iniSection::Save() const
{
    if (Parent == nullptr)
        throw ErrorValue(err::Deleted, "iniSection.Save", "Section '" + Name + "' belongs to no file");
    const std::optional<std::string> block = BuildSectionString();
    if (!platform::WritePrivateProfileSectionA(Name, block ? block->c_str() : nullptr, Parent->Name())) {
        const int code = platform::GetLastError();
        throw ErrorValue(code, "iniSection.Save", "Unable to save INI file section '" + Name + "'");
    }
}

void iniSection::Initialize()
{
    if (Parent == nullptr)
        throw ErrorValue(err::Deleted, "iniSection.Initialize", "Section '" + Name + "' belongs to no file");
    const std::string& path = Parent->Name();
    const std::string text = profile_detail::fetchGrowing(
        [&](char* buffer, std::uint32_t size) {
            return platform::GetPrivateProfileSectionA(Name, buffer, size, path);
        },
        "iniSection.Initialize");
    if (text.empty())
        return;
    // Drop the NUL that ends the last line.
    const std::string_view lines =
        text.size() > 1 ? std::string_view(text).substr(0, text.size() - 1) : std::string_view(text);
    for (std::string_view line : profile_detail::splitPieces(lines, "iniSection.Initialize",
                                                             "lines in section '" + Name + "'")) {
        if (line.empty())
            continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            const std::string whole(trimSpaces(line));
            Add(whole, whole);
        } else {
            Add(std::string(trimSpaces(line.substr(0, eq))), std::string(trimSpaces(line.substr(eq + 1))));
        }
    }
}

iniSection::iterator iniSection::begin()
{
    requireLive("iniSection.Enumerate");
    return iterator(items_.begin());
}

iniSection::iterator iniSection::end()
{
    requireLive("iniSection.Enumerate");
    return iterator(items_.end());
}

iniSection::const_iterator iniSection::begin() const
{
    requireLive("iniSection.Enumerate");
    return const_iterator(items_.cbegin());
}

iniSection::const_iterator iniSection::end() const
{
    requireLive("iniSection.Enumerate");
    return const_iterator(items_.cend());
}
