// SPDX-License-Identifier: MIT
#include "iniSection.h"

#include "ErrorValue.h"
#include "IniFile.h"
#include "profile/PrivateProfile.h"
#include "profile/text/AsciiCase.h"
#include "profile/text/ProfileText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace profile_detail {

// Holds a section's entries in one of two forms and carries them between memory and the profile
// file. A load places entries side by side in room the file provides; the first change of order or
// number goes through list(), which builds a pointer list over those same objects and is what
// size(), at() and the iterators follow from then on. Initialize reads text, splits it into lines
// and passes them to addEntry, while Save joins the entries into one block for the platform write.
// Edits stay in memory until Save.
void throwOverflow(const char* source, const std::string& description) {
    throw ErrorValue(err::Overflow, source, description);
}

void requirePieces(std::size_t count, const char* source, const char* what,
                   const std::string& owner) {
    // Loading counts pieces in 16 bits, empty ones included.
    constexpr std::size_t maxPieces = 32767;
    // Exactly 32,767 pieces pass; 32,768 throw.
    if (count > maxPieces)
        throwOverflow(source, std::string("More than 32,767 ") + what + " '" + owner + "'");
}

// Gives one piece more than there are NULs: "a\0b" yields "a" and "b", "a\0" yields "a" and an
// empty piece, and empty text yields one empty piece. The pieces are views into text, so they last
// only as long as its bytes do.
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

// The code is that of this thread's last operation, so this must run before another profile call
// replaces it.
void requireReadable(const char* source, const std::string& path) {
    if (const int code = platform::GetLastError(); code != 0)
        throw ErrorValue(code, source,
                         "Unable to read INI file '" + path + "': " + platform::ErrorText(code));
}

std::optional<std::size_t> namedSectionsOf(const platform::ProfileText* text,
                                           const std::string& path) {
    // No image and no error means a missing file, reported as nullopt; a file that was read but
    // names no section gives 0 instead.
    if (!text) {
        requireReadable("IniFile.LoadSectionNames", path);
        return std::nullopt;
    }
    std::size_t named = 0;
    for (std::size_t i = 0; i < text->sectionCount(); ++i)
        named += !text->sectionName(i).empty();
    requirePieces(named, "IniFile.LoadSectionNames", "section names in file", path);
    return named;
}

} // namespace profile_detail

namespace {

using platform::foldedAscii;

} // namespace

// What a section needs once its entries change order or number: the list, room for the
// entries added, and the key index of a large section.
struct iniSection::Listed {
    profile_detail::StablePool<IniItem> slots;       // where added entries live
    std::vector<IniItem*> items;                     // the entries in order
    // Keys are folded names; the pointers are the same ones that items holds, so removing an entry
    // must update both.
    std::unordered_map<std::string, IniItem*> byKey; // used once indexed
    bool indexed = false;
};

// Defined here because the unique_ptr member needs Listed to be a complete type when it is
// destroyed.
iniSection::iniSection() = default;
iniSection::~iniSection() = default;

void iniSection::requireLive(const char* source) const {
    if (deleted_)
        throw ErrorValue(err::Deleted, source, "Section '" + Name + "' was deleted");
}

// The list takes precedence because placedCount_ keeps its load value: after one of three placed
// entries is removed it still says 3, while the list holds 2.
std::size_t iniSection::size() const {
    return listed_ ? listed_->items.size() : placedCount_;
}

// Does no range check; callers pass a position below size().
IniItem* iniSection::at(std::size_t index) const {
    return listed_ ? listed_->items[index] : placed_ + index;
}

std::int32_t iniSection::Count() const {
    requireLive("iniSection.Count");
    return static_cast<std::int32_t>(size());
}

// Name and Parent are kept, since a later Save needs them to remove the section from the file.
void iniSection::Delete() {
    listed_.reset();
    // The placed entries stay in the file's store until the file goes; their texts need not.
    for (std::uint32_t i = 0; i < placedCount_; ++i)
        placed_[i] = IniItem{};
    placed_ = nullptr;
    placedCount_ = 0;
    deleted_ = true;
}

// Only pointers are gathered and the placed objects stay put, so references handed out earlier
// remain valid.
iniSection::Listed& iniSection::list() {
    if (listed_)
        return *listed_;
    listed_ = std::make_unique<Listed>();
    Listed& listed = *listed_;
    // One spare place, as the usual next step is to append an entry.
    listed.items.reserve(placedCount_ + 1);
    for (std::uint32_t i = 0; i < placedCount_; ++i)
        listed.items.push_back(placed_ + i);
    // Sixteen entries are still searched in order; seventeen get the index. Should two names fold
    // alike, emplace keeps the first, which is also the one a search in order would find.
    if (listed.items.size() > kIndexFrom) {
        for (IniItem* item : listed.items)
            listed.byKey.emplace(foldedAscii(item->Name), item);
        listed.indexed = true;
    }
    return listed;
}

std::size_t iniSection::checkedIndex(std::int32_t position, const char* source) const {
    requireLive(source);
    // The test for less than 1 comes first, so a negative position is never cast to a huge
    // unsigned one. With three entries, 3 becomes index 2, while 0 and 4 throw; an empty section
    // accepts no position.
    if (position < 1 || static_cast<std::size_t>(position) > size())
        throw ErrorValue(err::OutOfRange, source,
                         "Position " + std::to_string(position) + " is outside 1 to " +
                             std::to_string(size()) + " in section '" + Name + "'");
    return static_cast<std::size_t>(position - 1);
}

IniItem* iniSection::Find(std::string_view key) const {
    return deleted_ ? nullptr : lookup(key);
}

IniItem* iniSection::lookup(std::string_view key) const {
    if (listed_ && listed_->indexed) {
        const auto found = listed_->byKey.find(foldedAscii(key));
        return found == listed_->byKey.end() ? nullptr : found->second;
    }
    const std::size_t count = size();
    for (std::size_t i = 0; i < count; ++i)
        if (IniItem* item = at(i); platform::equalsFolded(item->Name, key))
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

// Compares addresses, not keys. An entry that is not held gives size(), which is no valid
// position.
std::size_t iniSection::indexOf(const IniItem* item) const {
    const std::size_t count = size();
    std::size_t i = 0;
    while (i < count && at(i) != item)
        ++i;
    return i;
}

IniItem& iniSection::Item(std::int32_t position) {
    return *at(checkedIndex(position, "iniSection.Item"));
}

IniItem& iniSection::Item(const std::string& key) {
    return *findKey(key, "iniSection.Item");
}

void iniSection::removeAt(std::size_t index) {
    Listed& listed = list();
    IniItem* item = listed.items[index];
    // The index entry must go while the item still has its name, because the clearing below wipes
    // the text the key is made from.
    if (listed.indexed)
        listed.byKey.erase(foldedAscii(item->Name));
    listed.items.erase(listed.items.begin() + static_cast<std::ptrdiff_t>(index));
    // The slot stays taken until the section goes; its text need not.
    *item = IniItem{};
}

void iniSection::Remove(std::int32_t position) {
    removeAt(checkedIndex(position, "iniSection.Remove"));
}

void iniSection::Remove(const std::string& key) {
    // findKey throws for an unknown key, so indexOf here is given an entry that is held.
    removeAt(indexOf(findKey(key, "iniSection.Remove")));
}

IniItem& iniSection::Add(const std::string& name, const std::string& value) {
    requireLive("iniSection.Add");
    return addEntry(name, value);
}

// With a, b and c held, adding "A" gives b, c, A: the object that was a moves last and takes the
// new spelling and value.
IniItem& iniSection::addEntry(std::string_view name, std::string_view value) {
    if (IniItem* held = lookup(name)) {
        // The key is already held: the new entry takes the last place. The held object
        // is reused so that a reference a caller still has never dangles.
        if (held != at(size() - 1)) {
            Listed& listed = list();
            // Only the pointer moves. The key index needs no change, since the folded key and the
            // object are the same as before.
            listed.items.erase(listed.items.begin() + static_cast<std::ptrdiff_t>(indexOf(held)));
            listed.items.push_back(held);
        }
        held->Name = name;
        held->Value = value;
        return *held;
    }
    Listed& listed = list();
    IniItem* added = listed.slots.take();
    added->Name = name;
    added->Value = value;
    added->Parent = this;
    listed.items.push_back(added);
    // list() may have built the index just now from the placed entries, without this one, so it is
    // entered here. Otherwise the seventeenth entry triggers a build over the whole list, the new
    // one included. The index is kept even if the section later shrinks.
    if (listed.indexed) {
        listed.byKey.emplace(foldedAscii(name), added);
    } else if (listed.items.size() > kIndexFrom) {
        for (IniItem* item : listed.items)
            listed.byKey.emplace(foldedAscii(item->Name), item);
        listed.indexed = true;
    }
    return *added;
}

// Two entries give "a=1\0b=2\0\0". A live section without entries gives a single NUL, which writes
// the header alone, whereas nullopt makes Save remove the section.
std::optional<std::string> iniSection::BuildSectionString() const {
    // Must precede the loop, as begin() throws for a deleted section.
    if (deleted_)
        return std::nullopt;
    std::string block;
    for (const IniItem& item : *this) {
        block += item.Name.view();
        block += '=';
        block += item.Value.view();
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
    const bool holdsNul = !deleted_ && std::any_of(begin(), end(), [](const IniItem& item) {
        return item.Name.find('\0') != std::string::npos ||
               item.Value.find('\0') != std::string::npos;
    });
    const std::optional<std::string> block = BuildSectionString();
    const bool written =
        !holdsNul && platform::WritePrivateProfileSectionA(Name, block ? block->c_str() : nullptr,
                                                           Parent->Name(), Parent->missingFile());
    if (!written) {
        // With a NUL found the write was never called, so the thread's last error would belong to
        // some earlier operation.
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
    // The view points into the shared buffer, which the next section read on this thread
    // overwrites; the lines split from it share that limit.
    const std::string_view text = profile_detail::fetchGrowing(
        [&](char* data, std::uint32_t size) {
            return platform::GetPrivateProfileSectionA(Name, data, size, path);
        },
        buffer, "iniSection.Initialize", path);
    // Covers a missing file, a missing section and a section without lines; an unreadable file has
    // already thrown.
    if (text.empty())
        return;
    // Drop the NUL that ends the last line.
    thread_local std::vector<std::string_view> lines;
    // "a=1\0b=2\0" loses its last NUL and splits into two lines. Left in, it would add an empty
    // third piece that counts towards the limit.
    profile_detail::splitPieces(text.size() > 1 ? text.substr(0, text.size() - 1) : text, lines);
    addLines(lines);
}

void iniSection::addLines(const std::vector<std::string_view>& lines) {
    // Checked before anything is added, so a section that is too long leaves the entries as they
    // were.
    profile_detail::requirePieces(lines.size(), "iniSection.Initialize", "lines in section", Name);
    Listed& listed = list();
    listed.items.reserve(listed.items.size() + lines.size());
    // Takes the slots for the whole load in one block. Lines that are blank or repeat a held key
    // leave theirs unused.
    listed.slots.reserve(lines.size());
    for (const std::string_view line : lines) {
        if (line.empty())
            continue;
        const auto [key, value] = profile_detail::splitEntryLine(line);
        addEntry(key, value);
    }
}

// Pairs lie flat, the key of entry i at 2 * i and its value right after. Expects a section that
// holds nothing yet, and room, when given, for count entries.
void iniSection::place(const std::string_view* pairs, std::size_t count, IniItem* room,
                       profile_detail::TextArena& text, const iniSection* previous) {
    if (count == 0)
        return;
    if (!room) {
        Listed& listed = list();
        listed.items.reserve(count);
        listed.slots.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            addEntry(pairs[2 * i], pairs[2 * i + 1]);
        return;
    }
    placed_ = room;
    // A previous section that already has a list is not used for sharing, as its placed entries
    // may have been cleared or reordered.
    const std::size_t shared = previous && !previous->listed_ ? previous->placedCount_ : 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view key = pairs[2 * i];
        const std::string_view value = pairs[2 * i + 1];
        // A key written twice, or any line after one: as Add has it (the later line wins,
        // placed last). Until then the entries held are the lines before this one.
        bool repeated = listed_ != nullptr;
        for (std::size_t j = 0; j < i && !repeated; ++j)
            repeated = platform::equalsFolded(pairs[2 * j], key);
        if (repeated) {
            addEntry(key, value);
            continue;
        }
        IniItem& item = placed_[placedCount_++];
        // While entries are being placed, i equals the number placed so far, so this is the entry
        // at the same position in the previous section, whatever its key.
        const IniItem* above = i < shared ? &previous->placed_[i] : nullptr;
        if (above)
            text.place(item.Name, key, above->Name);
        else
            text.place(item.Name, key);
        // A value the entry before holds (one time for every weekday), or the same entry of
        // the section before (jobs at one time), shares that record too.
        if (placedCount_ > 1 && placed_[placedCount_ - 2].Value == value)
            text.place(item.Value, value, placed_[placedCount_ - 2].Value);
        else if (above)
            text.place(item.Value, value, above->Value);
        else
            text.place(item.Value, value);
        item.Parent = this;
    }
}

// The unused half of the iterator stays null in both begin() and end(), so only the half in use
// decides when they meet. An Add or Remove during a walk can switch the form or move the list,
// after which the two may never compare equal.
iniSection::iterator iniSection::begin() {
    requireLive("iniSection.Enumerate");
    return listed_ ? iterator(listed_->items.data(), nullptr) : iterator(nullptr, placed_);
}

iniSection::iterator iniSection::end() {
    requireLive("iniSection.Enumerate");
    return listed_ ? iterator(listed_->items.data() + listed_->items.size(), nullptr)
                   : iterator(nullptr, placed_ + placedCount_);
}

iniSection::const_iterator iniSection::begin() const {
    requireLive("iniSection.Enumerate");
    return listed_ ? const_iterator(listed_->items.data(), nullptr)
                   : const_iterator(nullptr, placed_);
}

// Picks the form by the same test as begin(); an empty section that was never listed gives two
// equal null iterators.
iniSection::const_iterator iniSection::end() const {
    requireLive("iniSection.Enumerate");
    return listed_ ? const_iterator(listed_->items.data() + listed_->items.size(), nullptr)
                   : const_iterator(nullptr, placed_ + placedCount_);
}
