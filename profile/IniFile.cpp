// SPDX-License-Identifier: MIT
#include "IniFile.h"

#include "ErrorValue.h"
#include "profile/PrivateProfile.h"
#include "profile/text/ProfileText.h"

#include <algorithm>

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

void IniFile::setMustExist(bool mustExist) {
    mustExist_ = mustExist;
}

platform::MissingFile IniFile::missingFile() const {
    return mustExist_ ? platform::MissingFile::Fail : platform::MissingFile::Create;
}

namespace {

// Room for what the load still has to place, judged by what the sections placed so far
// took: `taken` by `placed` sections, `left` sections to go (this one included). Before
// any is placed, the one at hand stands for the next eight at most, so that one odd first
// section does not size the whole file.
std::size_t expectedRoom(std::size_t need, std::size_t taken, std::size_t placed,
                         std::size_t left) {
    const std::size_t expected =
        placed == 0 ? need * std::min<std::size_t>(left, 8) : (taken * left + placed - 1) / placed;
    return std::max(need, expected);
}

} // namespace

// One pass over the file's image: each section's lines are split in place and its entries
// go straight into room the file holds for the entries of many sections, their longer
// texts into one store. The first section of a name wins and one already held is left as
// it is.
void IniFile::LoadSectionNames() {
    platform::readProfile(name_, [this](const platform::ProfileText* text) {
        const std::optional<std::size_t> counted = profile_detail::namedSectionsOf(text, name_);
        if (!counted)
            return;
        const std::size_t named = *counted;
        sections_.reserve(sections_.size() + named);
        byName_.reserve(sections_.size() + named);
        pool_.reserve(named);

        std::vector<std::string_view> lines;
        std::vector<std::string_view> pairs; // key, value, key, value, ...
        const iniSection* last = nullptr;    // the last section placed in the room
        std::size_t placed = 0;              // sections placed in the room
        std::size_t entriesTaken = 0;
        std::size_t textTaken = 0;
        std::size_t left = named;
        for (std::size_t i = 0; i < text->sectionCount(); ++i) {
            const std::string_view name = text->sectionName(i);
            if (name.empty())
                continue;
            --left;
            if (findSection(name))
                continue;
            text->entryLines(i, lines);
            // A section that fails to load is not held.
            profile_detail::requirePieces(lines.size(), "iniSection.Initialize", "lines in section",
                                          std::string(name));
            iniSection* section = appendSection(name);
            pairs.clear();
            std::size_t textNeed = 0;
            for (const std::string_view line : lines) {
                if (line.empty())
                    continue;
                const auto [key, value] = profile_detail::splitEntryLine(line);
                pairs.push_back(key);
                pairs.push_back(value);
                textNeed += profile_detail::TextArena::bytesFor(key) +
                            profile_detail::TextArena::bytesFor(value);
            }
            const std::size_t count = pairs.size() / 2;
            if (count > iniSection::kIndexFrom) { // held as any section that grew that large
                section->place(pairs.data(), count, nullptr, text_, nullptr);
                continue;
            }
            if (!entries_.fits(count))
                entries_.reserve(expectedRoom(count, entriesTaken, placed, left + 1));
            if (text_.left() < textNeed)
                text_.reserve(expectedRoom(textNeed, textTaken, placed, left + 1));
            const std::size_t textBefore = text_.left();
            section->place(pairs.data(), count, entries_.takeRun(count), text_, last);
            // Blocks change only between sections, so the difference is this section's.
            textTaken += textBefore - text_.left();
            entriesTaken += count;
            ++placed;
            last = section;
        }
    });
}

iniSection* IniFile::placeSection(std::string_view name) {
    return findSection(name) ? nullptr : appendSection(name);
}

iniSection* IniFile::appendSection(std::string_view name) {
    iniSection* section = pool_.take();
    section->Name = name;
    section->Parent = this;
    sections_.push_back(section);
    byName_.add(name, sections_.size() - 1, nameAt());
    return section;
}

iniSection* IniFile::findSection(std::string_view name) const {
    const std::size_t at = byName_.find(name, nameAt());
    return at == platform::FoldedIndex::npos ? nullptr : sections_[at];
}

// A name already held (in any case) gives that section untouched and unread.
iniSection& IniFile::Add(const std::string& section) {
    if (iniSection* held = findSection(section))
        return *held;
    return *placeSection(section);
}

iniSection& IniFile::Add(const std::string& section, const std::string& item,
                         const std::string& value) {
    iniSection& held = Add(section);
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
    iniSection* found = findSection(name);
    if (!found)
        throw ErrorValue(err::NoSuchName, "IniFile.Item",
                         "No section named '" + name + "' in file '" + name_ + "'");
    return *found;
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
    platform::ProfileWriteBatch batch(name_, missingFile());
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
    // Its slot in the pool stays, empty, until the file goes.
    sections_.erase(std::find(sections_.begin(), sections_.end(), &section));
    // The positions after it moved: index them again.
    byName_.clear(sections_.size());
    for (std::size_t i = 0; i < sections_.size(); ++i)
        byName_.add(sections_[i]->Name, i, nameAt());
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
