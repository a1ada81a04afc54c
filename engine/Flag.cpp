// SPDX-License-Identifier: MIT
#include "Flag.h"

#include <algorithm>
#include <cctype>

namespace {
bool equalsIgnoringCase(const std::string& text, const std::string& word) {
    return std::equal(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}
} // namespace

std::optional<bool> ReadFlag(const std::string& text) {
    if (equalsIgnoringCase(text, "true"))
        return true;
    if (equalsIgnoringCase(text, "false"))
        return false;
    return std::nullopt;
}

std::string FlagText(bool value) {
    return value ? "True" : "False";
}
