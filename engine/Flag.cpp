// SPDX-License-Identifier: MIT
#include "Flag.h"

#include "profile/text/AsciiCase.h"

std::optional<bool> ReadFlag(std::string_view text) {
    if (platform::equalsFolded(text, "true"))
        return true;
    if (platform::equalsFolded(text, "false"))
        return false;
    return std::nullopt;
}

std::string FlagText(bool value) {
    return value ? "True" : "False";
}
