// SPDX-License-Identifier: MIT
#pragma once

#include "IniItem.h"
#include "StablePool.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class IniFile;
namespace platform {
class ProfileText;
}

namespace profile_detail {

// Iterates a vector of pointers to objects, yielding each object by reference.
template <class T, class Base> class OwnedIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = T*;
    using reference = T&;

    OwnedIterator() = default;
    explicit OwnedIterator(Base it) : it_(it) {}

    T& operator*() const { return **it_; }
    T* operator->() const { return &**it_; }
    OwnedIterator& operator++() {
        ++it_;
        return *this;
    }
    OwnedIterator operator++(int) {
        OwnedIterator old = *this;
        ++it_;
        return old;
    }
    bool operator==(const OwnedIterator& other) const { return it_ == other.it_; }

private:
    Base it_{};
};

// Iterates the entries of a section: along its list of pointers, or, while link is null,
// along the entries a load placed one after another.
template <class T> class EntryIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = T*;
    using reference = T&;

    EntryIterator() = default;
    EntryIterator(IniItem* const* link, IniItem* item) : link_(link), item_(item) {}

    T& operator*() const { return link_ ? **link_ : *item_; }
    T* operator->() const { return &**this; }
    EntryIterator& operator++() {
        if (link_)
            ++link_;
        else
            ++item_;
        return *this;
    }
    EntryIterator operator++(int) {
        EntryIterator old = *this;
        ++*this;
        return old;
    }
    bool operator==(const EntryIterator& other) const {
        return link_ == other.link_ && item_ == other.item_;
    }

private:
    IniItem* const* link_ = nullptr;
    IniItem* item_ = nullptr;
};

// Calls read(buffer, size) with sizes 1024, 2044, 4084, ... until the result is not
// size - 2 (the "too small" answer) and returns the first result characters of buffer,
// which it reuses; empty when read returns 0. Error 6 from `source` if the size would
// overflow; the system's error when the file at path could not be read.
template <class Read>
std::string_view fetchGrowing(Read read, std::string& buffer, const char* source,
                              const std::string& path);

// Throws error 6 from `source`: a read larger than the model can take.
[[noreturn]] void throwOverflow(const char* source, const std::string& description);

// After a read that returned nothing: throws the system's error code from `source`, with
// "Unable to read INI file '<path>': " and the system's text, when the file could not be
// read (a missing file reads as empty and passes).
void requireReadable(const char* source, const std::string& path);

// Error 6 from `source`, naming `what` of `owner`, when count is over 32,767, the most
// names or lines a load takes.
void requirePieces(std::size_t count, const char* source, const char* what,
                   const std::string& owner);

// What a load of a file's section names requires of what was read: with no text, the file
// could not be read (the system's error is thrown) or was empty (nullopt); with more than
// 32,767 named sections, error 6. Otherwise the number of named sections.
std::optional<std::size_t> namedSectionsOf(const platform::ProfileText* text,
                                           const std::string& path);

// The key and value of an entry line: split at its first "=", each without the spaces
// around it; a line without "=" is both, trimmed.
inline std::pair<std::string_view, std::string_view> splitEntryLine(std::string_view line) {
    const auto trimmed = [](std::string_view text) {
        while (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
        while (!text.empty() && text.back() == ' ')
            text.remove_suffix(1);
        return text;
    };
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
        const std::string_view whole = trimmed(line);
        return {whole, whole};
    }
    return {trimmed(line.substr(0, eq)), trimmed(line.substr(eq + 1))};
}

// Sets pieces to the pieces of text split at NUL (empty ones included).
void splitPieces(std::string_view text, std::vector<std::string_view>& pieces);

template <class Read>
std::string_view fetchGrowing(Read read, std::string& buffer, const char* source,
                              const std::string& path) {
    std::uint32_t size = 1024;
    for (;;) {
        if (buffer.size() < size)
            buffer.resize(size);
        const std::uint32_t count = read(buffer.data(), size);
        if (count == 0) {
            requireReadable(source, path);
            return {};
        }
        if (count != size - 2)
            return std::string_view(buffer).substr(0, std::min(count, size));
        if (count > UINT32_MAX / 2)
            throwOverflow(source, "The profile text is too large to read");
        size = count * 2;
    }
}

} // namespace profile_detail

// One section of a profile file in memory: its name, its file and its entries in order.
// Positions are 1-based; keys match ASCII case-insensitively. Failures throw ErrorValue.
// A reference to an entry stays valid until Remove, Delete or the section's release
// drops that entry; an Add of a key already held reuses the held entry.
class iniSection {
    friend class IniFile; // a load hands each section its entries

public:
    using iterator = profile_detail::EntryIterator<IniItem>;
    using const_iterator = profile_detail::EntryIterator<const IniItem>;

    std::string Name;
    IniFile* Parent = nullptr; // the owning file; not owned

    iniSection();
    ~iniSection();
    // Entries point back at their section, so a section never moves.
    iniSection(const iniSection&) = delete;
    iniSection& operator=(const iniSection&) = delete;

    // The number of entries; error 91 when deleted.
    std::int32_t Count() const;
    // Drops every entry and marks the section deleted for good; the next Save removes
    // it from the file. Nothing is written.
    void Delete();
    // The entry at a 1-based position (error 9 outside 1..Count) or of a key (error 5);
    // error 91 when deleted.
    IniItem& Item(std::int32_t position);
    IniItem& Item(const std::string& key);
    // The entry of a key, or nullptr where the section holds none or is deleted: a lookup
    // that expects to miss, without the cost of an error.
    IniItem* Find(std::string_view key) const;
    // Removes that entry from memory only; errors as Item.
    void Remove(std::int32_t position);
    void Remove(const std::string& key);
    // Appends an entry; one of the same key (any case) is taken out first, so the key
    // moves last and the last Add wins. Memory only; error 91 when deleted.
    IniItem& Add(const std::string& name, const std::string& value);
    // Replaces the section's lines in the file with the entries held (removes the section
    // when deleted). Fails with the system's error code and "Unable to save INI file
    // section '<Name>'" (EINVAL, writing nothing, for a key or value holding a NUL or an
    // empty section name); memory is unchanged.
    void Save() const;
    // Loads the section's lines from the file and adds each through Add; does not empty
    // the section first. Error 6 for more than 32,767 lines; a missing section adds nothing;
    // the system's error for a file that cannot be read.
    void Initialize();

    bool isDeleted() const { return deleted_; }

    // Enumerate: the entries in order; error 91 when deleted.
    iterator begin();
    iterator end();
    const_iterator begin() const;
    const_iterator end() const;

private:
    struct Listed;

    // The section block: "key=value\0" per entry, then one more NUL; nullopt when deleted.
    std::optional<std::string> BuildSectionString() const;
    // Throws error 91 from member `source` when the section is deleted.
    void requireLive(const char* source) const;
    std::size_t size() const;
    // The entry at a 0-based position below size().
    IniItem* at(std::size_t index) const;
    // The position (0-based) of the entry, which must be held.
    std::size_t indexOf(const IniItem* item) const;
    std::size_t checkedIndex(std::int32_t position, const char* source) const;
    IniItem* findKey(const std::string& key, const char* source) const;
    // The entry of that key, or nullptr.
    IniItem* lookup(std::string_view key) const;
    IniItem& addEntry(std::string_view name, std::string_view value);
    // Adds each entry line ("key=value", or a key alone) through Add; error 6, adding
    // nothing, for more than 32,767 lines.
    void addLines(const std::vector<std::string_view>& lines);
    void removeAt(std::size_t index);
    // From here on the entries are held in a list of their own (placed ones stay where they
    // are): what any change of order or number needs.
    Listed& list();
    // A load's entries, keys and values already split and trimmed, into count entries
    // the file made room for; longer texts go into the file's store, a key sharing the
    // record of the same entry of `previous` when that holds it, a value that of the entry
    // before or of the same entry of `previous`. Without room, as Add.
    void place(const std::string_view* pairs, std::size_t count, IniItem* room,
               profile_detail::TextArena& text, const iniSection* previous);

    // A section holds a handful of entries as a rule, searched in order; a key index is
    // built only once it grows past this, so that loading stays cheap either way.
    static constexpr std::size_t kIndexFrom = 16;

    // A loaded section keeps its entries where the load placed them, one after another in
    // the file's store, with no list, index or block of its own: most sections are never
    // changed but for a value. The first change of order or number makes the list.
    IniItem* placed_ = nullptr;
    std::uint32_t placedCount_ = 0;
    bool deleted_ = false;
    std::unique_ptr<Listed> listed_; // once made, the entries in order
};
