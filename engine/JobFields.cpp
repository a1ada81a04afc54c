// SPDX-License-Identifier: MIT
#include "JobFields.h"

#include "profile/iniSection.h"

#include <cstring>
#include <exception>

namespace {

// Written small, as a key folds; in the order of JobKey.
constexpr std::array<std::string_view, kJobKeyCount> kFoldedKeys{
    "monday",    "tuesday",     "wednesday",   "thursday",   "friday",     "saturday",
    "sunday",    "hasruntoday", "commandline", "windowmode", "keepoutput", "catchup",
    "timelimit", "ifrunning",   "retry",       "retryafter"};

constexpr bool tableFolds() {
    for (std::size_t key = 0; key < kJobKeyCount; ++key) {
        if (kJobKeyNames[key].size() != kFoldedKeys[key].size())
            return false;
        for (std::size_t i = 0; i < kJobKeyNames[key].size(); ++i)
            if ((kJobKeyNames[key][i] | 0x20) != kFoldedKeys[key][i])
                return false;
    }
    return true;
}
static_assert(tableFolds(), "each folded key is its name written small");

// Whether name, of key's length, is the known key in any letter case. The keys are letters
// alone, and a byte with 0x20 set is a small letter only when it is a letter of either case.
// Compared a word at a time: the keys are 5 to 11 bytes long, so two words that may overlap
// cover each.
template <class Word> Word wordAt(std::string_view text, std::size_t at) {
    Word word;
    std::memcpy(&word, text.data() + at, sizeof word);
    return word;
}

template <class Word> bool isKeyByWords(std::string_view name, std::string_view key) {
    Word small;
    std::memset(&small, 0x20, sizeof small);
    const std::size_t last = key.size() - sizeof(Word);
    return (wordAt<Word>(name, 0) | small) == wordAt<Word>(key, 0) &&
           (wordAt<Word>(name, last) | small) == wordAt<Word>(key, last);
}

bool isKey(std::string_view name, std::string_view key) {
    return key.size() >= sizeof(std::uint64_t) ? isKeyByWords<std::uint64_t>(name, key)
                                               : isKeyByWords<std::uint32_t>(name, key);
}

} // namespace

// Told apart by length and first letter, so that each name is compared with one key: a
// window and the forms of the command line do this for every entry of every job.
std::optional<JobKey> JobKeyOf(std::string_view name) {
    using enum JobKey;
    std::optional<JobKey> key;
    const char first = name.empty() ? '\0' : static_cast<char>(name[0] | 0x20);
    switch (name.size()) {
    case 5:
        if (first == 'r')
            key = Retry;
        break;
    case 6:
        if (first == 'm')
            key = Monday;
        else if (first == 'f')
            key = Friday;
        else if (first == 's')
            key = Sunday;
        break;
    case 7:
        if (first == 't')
            key = Tuesday;
        else if (first == 'c')
            key = CatchUp;
        break;
    case 8:
        if (first == 't')
            key = Thursday;
        else if (first == 's')
            key = Saturday;
        break;
    case 9:
        if (first == 'w')
            key = Wednesday;
        else if (first == 't')
            key = TimeLimit;
        else if (first == 'i')
            key = IfRunning;
        break;
    case 10:
        if (first == 'w')
            key = WindowMode;
        else if (first == 'k')
            key = KeepOutput;
        else if (first == 'r')
            key = RetryAfter;
        break;
    case 11:
        if (first == 'h')
            key = HasRunToday;
        else if (first == 'c')
            key = CommandLine;
        break;
    default:
        break;
    }
    if (key && !isKey(name, kFoldedKeys[static_cast<std::size_t>(*key)]))
        key.reset();
    return key;
}

bool JobFields::sameTimes(const JobFields& other) const {
    for (std::size_t day = 0; day < kWeekdayKeys.size(); ++day)
        if (weekday(day) != other.weekday(day))
            return false;
    return (*this)[JobKey::HasRunToday] == other[JobKey::HasRunToday];
}

bool HasJobKey(const iniSection& job, JobKey key) {
    // The section's look-up folds letter case as JobKeyOf does.
    return job.Find(kJobKeyNames[static_cast<std::size_t>(key)]) != nullptr;
}

// One pass over the job's entries rather than a look-up for each key.
JobFields JobFieldsOf(iniSection& job) {
    JobFields fields;
    try {
        for (const IniItem& entry : job)
            fields.take(entry.Name.view(), entry.Value.view());
    } catch (const std::exception&) {
        return {}; // a section no longer held has no values
    }
    return fields;
}

JobFields JobFieldsOf(const std::vector<std::pair<std::string, std::string>>& entries) {
    JobFields fields;
    for (const auto& [key, value] : entries)
        fields.take(key, value);
    return fields;
}
