// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace platform {

// The folder of the running executable, links resolved, without a trailing "/";
// the folder set by setProgramFolder instead, while one is set.
std::string ProgramFolder();
// Makes ProgramFolder answer with folder (tests); an empty folder restores the real one.
void setProgramFolder(std::string folder);

// True when a file (not a folder) of that path exists.
bool FileExists(const std::string& path);

} // namespace platform
