// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace platform {

// Whether a running Ticklane is the folder's one: it holds the lock on the folder that
// SingleInstance takes, which is how a later start finds it. Found without taking the lock,
// as a look that locked, however briefly, could turn a Ticklane starting at that moment
// away as a second one. True when it cannot be told (the system's table of locks cannot
// be read); false for a folder that is not there.
bool FolderHasTicklane(const std::string& folder);

} // namespace platform
