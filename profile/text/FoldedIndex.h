// SPDX-License-Identifier: MIT
#pragma once

#include "AsciiCase.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace platform {

// Finds the position of a name in a caller's list without regard to ASCII letter case:
// one flat table of eight bytes a slot, at most three quarters full, no allocation per
// name, each name's hash worked out once and kept (its low 32 bits), so growing never
// hashes a name again. The list itself keeps the names: nameAt(position)
// gives one. When a name is added twice, the first position stays the one found.
// Nothing is removed: after the list changes other than at its end, clear and add again.
class FoldedIndex {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    static std::size_t hash(std::string_view name) {
        std::size_t h = 1469598103934665603ull; // FNV-1a over the folded bytes
        for (const char c : name) {
            h ^= static_cast<unsigned char>(foldAscii(c));
            h *= 1099511628211ull;
        }
        return h;
    }

    // Empties the index, with room for count names.
    void clear(std::size_t count = 0) {
        std::size_t size = 16;
        while (full(count, size))
            size *= 2;
        slots_.assign(size, Slot{});
        used_ = 0;
    }

    // Makes room for count names in all at once, so that adding them never grows the
    // table on the way (a load knows how many sections it brings).
    void reserve(std::size_t count) {
        std::size_t size = slots_.empty() ? 16 : slots_.size();
        while (full(count, size))
            size *= 2;
        if (size != slots_.size())
            rehash(size);
    }

    // Adds position under name. Returns npos, or the position held already for that name
    // (which then stays).
    template <class NameAt>
    std::size_t add(std::string_view name, std::size_t position, NameAt nameAt) {
        if (full(used_ + 1, slots_.size()))
            grow();
        const auto h = static_cast<std::uint32_t>(hash(name));
        Slot* slot = probe(name, h, nameAt);
        if (slot->position != 0)
            return slot->position - 1;
        *slot = Slot{h, static_cast<std::uint32_t>(position + 1)};
        ++used_;
        return npos;
    }

    // The position held for name, or npos.
    template <class NameAt> std::size_t find(std::string_view name, NameAt nameAt) const {
        if (slots_.empty())
            return npos;
        const Slot* slot = const_cast<FoldedIndex*>(this)->probe(
            name, static_cast<std::uint32_t>(hash(name)), nameAt);
        return slot->position == 0 ? npos : slot->position - 1;
    }

private:
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t position = 0; // + 1; 0 marks a free slot
    };

    // Whether count names would fill a table of size slots past three quarters (one slot
    // is always left free, so a probe ends).
    static bool full(std::size_t count, std::size_t size) { return 4 * count + 4 > 3 * size; }

    // The slot holding name, or the free slot where it would go.
    template <class NameAt> Slot* probe(std::string_view name, std::uint32_t h, NameAt& nameAt) {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = h & mask;; at = (at + 1) & mask) {
            Slot& slot = slots_[at];
            if (slot.position == 0 ||
                (slot.hash == h && equalsFolded(nameAt(slot.position - 1), name)))
                return &slot;
        }
    }

    void grow() { rehash(slots_.empty() ? 16 : 2 * slots_.size()); }

    void rehash(std::size_t size) {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(size, Slot{});
        const std::size_t mask = slots_.size() - 1;
        for (const Slot& s : old) {
            if (s.position == 0)
                continue;
            std::size_t at = s.hash & mask;
            while (slots_[at].position != 0)
                at = (at + 1) & mask;
            slots_[at] = s;
        }
    }

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

} // namespace platform
