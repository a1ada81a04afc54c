// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The flags of profile files: "True" and "False", read in any letter case.
// Returns nullopt for any other text.
std::optional<bool> ReadFlag(std::string_view text);
// "True" or "False", as the program always writes them.
std::string FlagText(bool value);
