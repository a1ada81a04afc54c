// SPDX-License-Identifier: MIT
#include "TaskLines.h"

#include "CommandLine.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>

namespace task_detail {

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

namespace {

// Whether name, of key's length, is the known key in any letter case. The keys are letters
// alone, and a byte with 0x20 set is a small letter only when it is a letter of either case.
// Compared a word at a time: the keys are 6 to 11 bytes long, so two words that may overlap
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

// The place in kKnownKeys of the key name, in any letter case; kKnownKeys.size() for another
// key. Told apart by length and first letter, then compared whole.
std::size_t knownKeyOf(std::string_view name) {
    std::size_t key = kKnownKeys.size();
    const char first = name.empty() ? '\0' : static_cast<char>(name[0] | 0x20);
    switch (name.size()) {
    case 5: // Retry
        key = first == 'r' ? kRetryKey : key;
        break;
    case 6: // Monday, Friday, Sunday
        key = first == 'm' ? 0 : first == 'f' ? 4 : first == 's' ? 6 : key;
        break;
    case 7: // Tuesday, CatchUp
        key = first == 't' ? 1 : first == 'c' ? kCatchUpKey : key;
        break;
    case 8: // Thursday, Saturday
        key = first == 't' ? 3 : first == 's' ? 5 : key;
        break;
    case 9: // Wednesday, TimeLimit, IfRunning
        key = first == 'w' ? 2 : first == 't' ? kTimeLimitKey : first == 'i' ? kIfRunningKey : key;
        break;
    case 10: // RetryAfter
        key = first == 'r' ? kRetryAfterKey : key;
        break;
    case 11: // HasRunToday, CommandLine
        key = first == 'h' ? kHasRunTodayKey : first == 'c' ? kCommandLineKey : key;
        break;
    default:
        break;
    }
    if (key < kKnownKeys.size() && !isKey(name, kKnownKeys[key]))
        key = kKnownKeys.size();
    return key;
}

bool isControlByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

// Nearly every line holds no control byte and is shown without a copy of its own.
void Lines::add(std::string_view line) {
    ++count_;
    if (kept_) {
        kept_->emplace_back(line);
        return;
    }
    if (std::none_of(line.begin(), line.end(), isControlByte))
        shown_.append(line);
    else
        shown_.append(EscapeControlBytes(std::string(line)));
    shown_.push_back('\n');
    if (shown_.size() >= kChunk)
        flush();
}

} // namespace task_detail
