// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace platform {

// The folder of the running executable, links resolved, without a trailing "/";
// the folder set by setProgramFolder instead, while one is set.
std::string ProgramFolder();
// Makes ProgramFolder answer with folder (tests); an empty folder restores the real one.
void setProgramFolder(std::string folder);

// True when anything exists at that path, links followed: a folder or an unreadable file
// in a file's place exists, so that reading it can say why it fails.
bool FileExists(const std::string& path);

} // namespace platform
