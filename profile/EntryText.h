// SPDX-License-Identifier: MIT
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace profile_detail {
class TextArena;
}

// The text of an entry's key or value, in eight bytes: up to six characters inside it,
// longer text in a record of its own, or, for text a load placed, in its file's shared
// store (which lives as long as the file, longer than any entry of it). Reads as a const
// std::string does and converts to one; assigning copies the text in. A copy always holds
// its own text, so it may outlive the file.
class EntryText {
public:
    EntryText() noexcept { setShort({}); }
    // Explicit, so that `entry ? entry->Value : std::string()` picks std::string.
    explicit EntryText(std::string_view text) : EntryText() { assign(text); }
    EntryText(const EntryText& other) : EntryText() { assign(other.view()); }
    EntryText(EntryText&& other);
    EntryText& operator=(const EntryText& other) {
        assign(other.view());
        return *this;
    }
    EntryText& operator=(EntryText&& other);
    EntryText& operator=(std::string_view text) {
        assign(text);
        return *this;
    }
    EntryText& operator=(const std::string& text) { return *this = std::string_view(text); }
    EntryText& operator=(const char* text) { return *this = std::string_view(text); }
    EntryText& operator+=(std::string_view text) { return *this = std::string(view()) += text; }
    void clear() noexcept {
        release();
        setShort({});
    }
    ~EntryText() { release(); }

    // The characters, always followed by a NUL.
    const char* data() const noexcept {
        if (isShort())
            return reinterpret_cast<const char*>(raw_) + 1;
        const char* at = record();
        return at + headerBytes(static_cast<unsigned char>(*at));
    }
    const char* c_str() const noexcept { return data(); }
    std::size_t size() const noexcept {
        if (isShort())
            return raw_[0] >> 1;
        const char* at = record();
        if (static_cast<unsigned char>(*at) != kLong)
            return static_cast<unsigned char>(*at);
        std::uint32_t size;
        std::memcpy(&size, at + 1, sizeof size);
        return size;
    }
    std::size_t length() const noexcept { return size(); }
    bool empty() const noexcept { return size() == 0; }
    const char* begin() const noexcept { return data(); }
    const char* end() const noexcept { return data() + size(); }
    char operator[](std::size_t i) const noexcept { return data()[i]; }
    char front() const noexcept { return *data(); }
    char back() const noexcept { return data()[size() - 1]; }

    std::string_view view() const noexcept { return {data(), size()}; }
    std::string str() const { return std::string(view()); }
    operator std::string_view() const noexcept { return view(); }
    operator std::string() const { return str(); }

    std::size_t find(std::string_view text, std::size_t from = 0) const noexcept {
        return view().find(text, from);
    }
    std::size_t find(char c, std::size_t from = 0) const noexcept { return view().find(c, from); }
    std::string substr(std::size_t from = 0, std::size_t count = std::string::npos) const {
        return std::string(view().substr(from, count));
    }
    int compare(std::string_view text) const noexcept { return view().compare(text); }

    friend bool operator==(const EntryText& a, const EntryText& b) noexcept {
        return a.view() == b.view();
    }
    friend bool operator==(const EntryText& a, std::string_view b) noexcept {
        return a.view() == b;
    }
    friend bool operator==(const EntryText& a, const char* b) noexcept { return a.view() == b; }
    friend bool operator==(const EntryText& a, const std::string& b) noexcept {
        return a.view() == b;
    }

private:
    friend class profile_detail::TextArena;

    // A record: the size (one byte, or kLong and four bytes), the characters, a NUL; at a
    // multiple of four, so the low two bits of its address are free to tell the forms apart.
    static constexpr unsigned char kLong = 0xFF;
    static constexpr std::size_t headerBytes(unsigned char first) {
        return first == kLong ? 1 + sizeof(std::uint32_t) : 1;
    }
    static constexpr std::size_t headerFor(std::size_t size) {
        return size < kLong ? 1 : 1 + sizeof(std::uint32_t);
    }
    static constexpr std::size_t kShort = sizeof(std::uintptr_t) - 2; // and its NUL
    static constexpr std::uintptr_t kShortBit = 1;                    // the text is inside
    static constexpr std::uintptr_t kOwnBit = 2; // the record is this object's own

    static std::size_t recordBytes(std::size_t size) {
        return (headerFor(size) + size + 1 + 3) & ~std::size_t{3};
    }
    static void writeRecord(char* at, std::string_view text);

    std::uintptr_t bits() const noexcept {
        std::uintptr_t bits;
        std::memcpy(&bits, raw_, sizeof bits);
        return bits;
    }
    void setBits(std::uintptr_t bits) noexcept { std::memcpy(raw_, &bits, sizeof bits); }
    bool isShort() const noexcept { return (raw_[0] & kShortBit) != 0; }
    bool isOwn() const noexcept { return !isShort() && (bits() & kOwnBit) != 0; }
    bool isShared() const noexcept { return !isShort() && (bits() & kOwnBit) == 0; }
    const char* record() const noexcept {
        return reinterpret_cast<const char*>(bits() & ~(kShortBit | kOwnBit));
    }
    void setShort(std::string_view text) noexcept {
        unsigned char raw[sizeof raw_] = {};
        raw[0] = static_cast<unsigned char>(text.size() << 1 | kShortBit);
        if (!text.empty())
            std::memcpy(raw + 1, text.data(), text.size());
        std::memcpy(raw_, raw, sizeof raw_);
    }
    void assign(std::string_view text);
    void release() noexcept {
        if (isOwn())
            delete[] record();
    }

    // Little-endian: the first byte holds the low bits of a record's address.
    alignas(std::uintptr_t) unsigned char raw_[sizeof(std::uintptr_t)];
};

static_assert(sizeof(EntryText) == sizeof(void*));
static_assert(std::endian::native == std::endian::little);

std::string operator+(const std::string& a, const EntryText& b);
std::string operator+(std::string&& a, const EntryText& b);
std::string operator+(const EntryText& a, const std::string& b);
std::string operator+(const char* a, const EntryText& b);
std::string operator+(const EntryText& a, const char* b);
std::string operator+(const EntryText& a, const EntryText& b);
std::ostream& operator<<(std::ostream& out, const EntryText& text);

namespace profile_detail {

// Where a load puts the longer keys and values of its entries: records one after another
// in blocks, kept until the store goes, never changed in place. A key a section repeats
// from the one before it shares that section's record; so does a value the entry before
// holds, or the same entry of the section before.
class TextArena {
public:
    // Makes room for bytes more of records (as bytesFor counts them) in one block.
    void reserve(std::size_t bytes);
    // The bytes left in the last block.
    std::size_t left() const { return left_; }
    // What text takes in the store: 0 when it fits inside an EntryText.
    static std::size_t bytesFor(std::string_view text) {
        return text.size() <= EntryText::kShort ? 0 : EntryText::recordBytes(text.size());
    }
    // Sets into to the text: inside it when short, else a record placed here.
    void place(EntryText& into, std::string_view text);
    // The same, sharing like's record when like holds this very text in this store.
    void place(EntryText& into, std::string_view text, const EntryText& like);

private:
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* next_ = nullptr;
    std::size_t left_ = 0;
};

} // namespace profile_detail
