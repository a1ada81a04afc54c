// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace platform {

// The folder of the program's own files (Ticklane.ini, AppSettings.ini, the results and the
// kept output), without a trailing "/": the folder of the running executable, links
// resolved, where that folder is writable (a per-user or portable install). Where it is not
// (a package's /usr/lib/ticklane), the user's $XDG_CONFIG_HOME/ticklane (~/.config/ticklane),
// made at the first start from the sample files the program came with. The folder set by
// setProgramFolder instead, while one is set.
std::string ProgramFolder();
// Makes ProgramFolder answer with folder (tests); an empty folder restores the real one.
void setProgramFolder(std::string folder);

// How ProgramFolder picks, for the given executable's folder and environment values
// (nullptr when unset): the executable's folder when writable, else the user's folder,
// made from the samples when it does not exist yet. The samples are the task and settings
// files beside the executable, else in ../../share/ticklane from it (a package's
// /usr/share/ticklane). An existing user's folder is taken as it is: a file the user removed
// from it is not made again. Without any home, the executable's folder.
std::string ResolveProgramFolder(const std::string& executableFolder, const char* xdgConfigHome,
                                 const char* home);

// True when anything exists at that path, links followed: a folder or an unreadable file
// in a file's place exists, so that reading it can say why it fails.
bool FileExists(const std::string& path);

} // namespace platform
