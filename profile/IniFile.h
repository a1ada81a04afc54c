// SPDX-License-Identifier: MIT
#pragma once

#include "iniSection.h"
#include "profile/PrivateProfile.h"
#include "profile/text/FoldedIndex.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The in-memory image of one profile file: its full path and its sections in file
// order, then those added later. A snapshot: the disk changes only through Save,
// DelSection or an entry's own Save. Positions are 1-based; section names match
// ASCII case-insensitively. Failures throw ErrorValue. A reference to a section stays
// valid until DelSection drops it or the file is released.
class IniFile {
    using Sections = std::vector<iniSection*>;

public:
    using iterator = profile_detail::OwnedIterator<iniSection, Sections::iterator>;
    using const_iterator =
        profile_detail::OwnedIterator<const iniSection, Sections::const_iterator>;

    IniFile();
    ~IniFile();
    // Sections point back at their file, so a file never moves.
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // The file's full path; empty for a new object.
    const std::string& Name() const;
    // Assigns the path and, when it is not empty, loads every section not already held
    // (a missing file loads nothing). A failure stops the load; what was appended stays.
    // Error 6 for more than 32,767 section names or lines in one section; the system's
    // error code, with "Unable to read INI file '<path>': " and its text, for a file that
    // exists but cannot be read.
    void setName(const std::string& path);

    // Whether a save (of the file, a section or an entry) may create the file when it is
    // missing: yes for a new object, as the run log needs. A file that must exist (the task
    // file, the settings file) makes every later save of a missing file fail with ENOENT,
    // writing nothing.
    void setMustExist(bool mustExist);
    platform::MissingFile missingFile() const;

    // Finds or creates the section (never reading the file for it) and returns it.
    iniSection& Add(const std::string& section);
    // The same, then adds or replaces the entry item=value in it. Memory only; error 91
    // when the section held under that name is deleted.
    iniSection& Add(const std::string& section, const std::string& item,
                    const std::string& value = {});
    // The section at a 1-based position (error 9) or of a name (error 5).
    iniSection& Item(std::int32_t position);
    iniSection& Item(const std::string& name);
    // The number of sections held, deleted ones included.
    std::int32_t Count() const;
    // Marks that section deleted; it stays held until the next Save removes it from the
    // file. Its entries are gone: entry operations on it then fail with error 91.
    void Delete(std::int32_t position);
    void Delete(const std::string& name);
    // Writes every section held, in order, replacing the file once at the end; on any
    // failure the file is left as it was and the failure is rethrown. Memory is unchanged.
    void Save();
    // Deletes the named section, saves the whole file, then drops the section from memory.
    // Error 5, with nothing changed or written, when no section has that name; when the
    // save fails the section stays held, deleted.
    void DelSection(const std::string& name);

    // Enumerate: the sections in order.
    iterator begin();
    iterator end();
    const_iterator begin() const;
    const_iterator end() const;

private:
    void LoadSectionNames();
    // A new empty section of that name, last; nullptr when one is held already.
    iniSection* placeSection(std::string_view name);
    // The same for a name not held.
    iniSection* appendSection(std::string_view name);
    // The section held under that name, or nullptr.
    iniSection* findSection(std::string_view name) const;
    auto nameAt() const {
        return [this](std::size_t i) -> std::string_view { return sections_[i]->Name; };
    }
    std::size_t checkedIndex(std::int32_t position, const char* source) const;

    std::string name_;
    bool mustExist_ = false;
    profile_detail::TextArena text_;              // the longer texts a load placed
    profile_detail::StablePool<IniItem> entries_; // the entries a load placed
    profile_detail::StablePool<iniSection> pool_; // where the sections live
    Sections sections_;                           // the sections held, in order
    platform::FoldedIndex byName_; // of sections_ by Name, which a held section keeps
};

// Every section name of the file at path in file order, those that a section of the same
// name before them hides included (names cut at a NUL, empty names left out); none for a
// missing file. Throws as a load does when the file exists but cannot be read, with
// `source` as the failure's source.
std::vector<std::string> SectionNamesInFile(const std::string& path, const char* source);
