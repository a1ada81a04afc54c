// SPDX-License-Identifier: MIT
#include "EntryText.h"

#include <algorithm>
#include <ostream>
#include <stdexcept>

// Moves an eight-byte text between its three forms and fills the store that shared records come
// from. Text arrives through assign, which keeps up to six characters inside and allocates a
// record for more, or through TextArena::place, which appends records to a block. setShort and
// setBits overwrite the pointer without freeing it, so each caller must deal with an owned record
// itself.
EntryText::EntryText(EntryText&& other) {
    if (other.isShared()) {
        // A shared record lives only as long as its file; the new text may live longer.
        setShort({});
        assign(other.view());
        return;
    }
    std::memcpy(raw_, other.raw_, sizeof raw_);
    // Emptied without a release: the record now belongs to this object.
    other.setShort({});
}

EntryText& EntryText::operator=(EntryText&& other) {
    if (this == &other)
        return *this;
    if (other.isShared())
        return *this = other.view();
    release();
    std::memcpy(raw_, other.raw_, sizeof raw_);
    other.setShort({});
    return *this;
}

void EntryText::writeRecord(char* at, std::string_view text) {
    // 254 characters still take the one-byte header; 255 would read as kLong, so it takes five
    // bytes.
    const std::size_t header = headerFor(text.size());
    if (header == 1) {
        *at = static_cast<char>(text.size());
    } else {
        const auto size = static_cast<std::uint32_t>(text.size());
        *at = static_cast<char>(kLong);
        std::memcpy(at + 1, &size, sizeof size);
    }
    if (!text.empty())
        std::memcpy(at + header, text.data(), text.size());
    at[header + text.size()] = '\0';
}

void EntryText::assign(std::string_view text) {
    // text may be this object's own: the new form is made before the old one goes.
    if (text.size() <= kShort) {
        // Kept because setShort overwrites the pointer; nullptr, for inside or shared text, makes
        // the delete[] do nothing.
        const char* old = isOwn() ? record() : nullptr;
        setShort(text);
        delete[] old;
        return;
    }
    if (text.size() > UINT32_MAX)
        throw std::length_error("entry text too long");
    // Seven characters take 1 + 7 + 1 = 9 bytes, rounded up to 12. If new throws, the old text is
    // still intact.
    char* record = new char[recordBytes(text.size())];
    writeRecord(record, text);
    release();
    setBits(reinterpret_cast<std::uintptr_t>(record) | kOwnBit);
}

std::string operator+(const std::string& a, const EntryText& b) {
    std::string out;
    out.reserve(a.size() + b.size());
    out += a;
    out += b.view();
    return out;
}

std::string operator+(std::string&& a, const EntryText& b) {
    a += b.view();
    return std::move(a);
}

std::string operator+(const EntryText& a, const std::string& b) {
    std::string out(a.view());
    out += b;
    return out;
}

std::string operator+(const char* a, const EntryText& b) {
    std::string out(a);
    out += b.view();
    return out;
}

std::string operator+(const EntryText& a, const char* b) {
    std::string out(a.view());
    out += b;
    return out;
}

std::string operator+(const EntryText& a, const EntryText& b) {
    std::string out(a.view());
    out += b.view();
    return out;
}

std::ostream& operator<<(std::ostream& out, const EntryText& text) {
    return out << text.view();
}

namespace profile_detail {

void TextArena::reserve(std::size_t bytes) {
    if (bytes <= left_)
        return;
    // Earlier blocks stay, as entries point into them; only their unused tail is given up.
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(bytes));
    next_ = blocks_.back().get();
    left_ = bytes;
}

void TextArena::place(EntryText& into, std::string_view text) {
    const std::size_t bytes = bytesFor(text);
    if (bytes == 0) {
        into.release();
        into.setShort(text);
        return;
    }
    if (bytes > left_) // a load's estimate fell short: another block
        reserve(std::max<std::size_t>(bytes, 4096));
    EntryText::writeRecord(next_, text);
    into.release();
    // Without kOwnBit, release never frees it. Sizes are multiples of four, so the next address
    // keeps its low two bits clear.
    into.setBits(reinterpret_cast<std::uintptr_t>(next_));
    next_ += bytes;
    left_ -= bytes;
}

void TextArena::place(EntryText& into, std::string_view text, const EntryText& like) {
    // A short like is never shared, so it falls through to the ordinary placement.
    if (like.isShared() && like.view() == text) {
        into.release();
        into.setBits(like.bits());
        return;
    }
    place(into, text);
}

} // namespace profile_detail
