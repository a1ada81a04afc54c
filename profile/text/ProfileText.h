// SPDX-License-Identifier: MIT
#pragma once

#include "FoldedIndex.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

// The text of a profile file held in memory: parsed once, read and rewritten without
// touching the disk. Every line the caller does not rewrite is kept byte for byte.
//
// Reading rules:
// - A section line is optional blanks (space, tab), "[", the name, then the last "]" of
//   the line before any NUL; the name is kept exactly, spaces included. A "[" without any
//   "]" names a section by the rest of the line, so a forgotten bracket does not merge two
//   jobs.
// - Blank lines, comment lines (";" first after optional blanks) and the lines before the
//   first section are never entries; everything else in a section is an entry line.
// - A line holding a NUL byte is kept whole in the file but only the text before the NUL
//   is seen: names and lines are cut there when returned and when matched, so what a
//   read returns always finds its way back. A line starting with NUL reads as blank.
// - A UTF-8 byte-order mark is kept and is not part of the first line. Any run of CR and
//   LF ends a line, so no name, line or value read ever holds either; a line keeps its own
//   end when it is rewritten ("\r\r\n" or a lone "\r" included). New lines use the
//   convention of the file's first line end: LF, CR LF or CR alone (LF for a file without
//   one).
namespace platform {

class ProfileText {
public:
    ProfileText();
    // The sections refer into storage this object owns; moving keeps them valid, copying
    // would not.
    ProfileText(ProfileText&&) noexcept = default;
    ProfileText& operator=(ProfileText&&) noexcept = default;
    ProfileText(const ProfileText&) = delete;
    ProfileText& operator=(const ProfileText&) = delete;

    // Parses bytes; never fails (any bytes give some text).
    static ProfileText parse(std::string bytes);
    // The bytes of the file as they stand now.
    std::string render() const;

    // The names of all sections in file order, each followed by a NUL (duplicates
    // included, names cut at a NUL, sections with an empty name left out).
    std::string sectionNames() const;
    // Appends to out the entry lines of the first section of that name, each as stored
    // and followed by a NUL. Returns false when there is no such section.
    bool sectionLines(std::string_view name, std::string& out) const;
    bool hasSection(std::string_view name) const { return find(name) != npos; }
    // The name of the i-th section in file order (i < sectionCount()), cut at a NUL; may
    // be empty.
    std::string_view sectionName(std::size_t i) const { return sections_[i].name; }
    // Sets lines to the entry lines of the i-th section as sectionLines gives them, without
    // copying them: the views are valid until the text changes or goes.
    void entryLines(std::size_t i, std::vector<std::string_view>& lines) const;

    // Replaces the entry lines of the first section of that name with lines, in order;
    // appends the section at the end when it is missing, after a blank line when most
    // sections of the text are set apart from the next by one.
    void replaceSection(std::string_view name, const std::vector<std::string_view>& lines);
    // Removes every section of that name. Returns false when there was none.
    bool removeSection(std::string_view name);
    // Sets key in the first section of that name: every line of that key gets the value
    // in place, or "key=value" goes after the section's last entry; a missing section is
    // appended.
    void setKey(std::string_view name, std::string_view key, std::string_view value);

    // The line end used for new lines: "\n", "\r\n" or "\r".
    std::string_view newline() const { return newline_; }
    std::size_t sectionCount() const { return sections_.size(); }
    // About the memory the text holds: the file's bytes, the pieces written since and a
    // view of each section.
    std::size_t heldBytes() const {
        return storage_.front().size() + written_ + sections_.size() * sizeof(Section);
    }

private:
    // Views into storage_: parsing copies nothing, and a write stores only the pieces
    // it changes.
    struct Section {
        std::string_view name;   // between "[" and the last "]" before any NUL, as stored
        std::string_view header; // the whole section line with its line end
        std::string_view body;   // every line after it up to the next section line
    };
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    std::size_t find(std::string_view name) const;
    void rebuildIndex();
    auto nameAt() const {
        return [this](std::size_t i) { return sections_[i].name; };
    }
    // A new last section; setApart puts a blank line before it unless the text already
    // ends with one.
    Section& appendSection(std::string_view name, bool setApart = false);
    // Whether more than half of the sections followed by another hold a blank line after
    // their last entry line.
    bool sectionsSetApart() const;
    void endLastLine();
    std::string_view keep(std::string&& piece);
    void compactIfWasteful();

    // The file's bytes and every piece written since. A deque keeps each string where it
    // is (moving the deque keeps them too), so the views above stay valid.
    std::deque<std::string> storage_;
    std::size_t written_ = 0; // bytes of storage_ beyond the parsed file
    bool holdsNul_ = false;   // whether any piece of storage_ holds a NUL
    bool holdsCr_ = false;    // or a CR
    std::string_view bom_;
    std::string_view preamble_; // the lines before the first section
    std::vector<Section> sections_;
    // Of sections_ by name, built when first needed; a text is used by one thread at a time.
    mutable FoldedIndex index_;
    mutable bool indexed_ = false;
    std::string_view newline_ = "\n";
};

// Copies a NUL-separated list (each piece followed by a NUL) into a caller's buffer and
// ends it with one more NUL. Returns list.size() when it fits with room to spare, or
// size - 2 with the list cut and two NULs at the end when it does not (filling the buffer
// exactly counts as not fitting); 0 (after at most two NULs) when it is empty or the
// buffer is smaller than two characters.
std::uint32_t copyList(std::string_view list, char* buffer, std::uint32_t size);

// Whether a line written under a section reads back as the same entry line: no NUL,
// CR or LF, not blank, and not starting (after blanks) with "[" or ";".
bool readsBackAsEntry(std::string_view line);
// Whether text can stand in a section line or an entry: no NUL, CR or LF.
bool isSingleLine(std::string_view text);
// Whether a section line written with this name reads back as it: a single line, not
// empty (an empty name is never listed).
bool isSectionName(std::string_view name);

} // namespace platform
