// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

// Names, keys and flags of profile files match without regard to ASCII letter case;
// other bytes (UTF-8 included) compare as they are, whatever the locale.
namespace platform {

// The byte with an ASCII capital letter turned into its small letter.
inline char foldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether a and b are the same but for ASCII letter case.
inline bool equalsFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldAscii(a[i]) != foldAscii(b[i]))
            return false;
    return true;
}

// The text with its ASCII capitals made small: a lookup key.
inline std::string foldedAscii(std::string_view text) {
    std::string key(text);
    for (char& c : key)
        c = foldAscii(c);
    return key;
}

} // namespace platform
