// SPDX-License-Identifier: MIT
#pragma once

#include "DateTimeText.h"

#include <iosfwd>
#include <string>
#include <vector>

// What a hand edit got wrong in the task file at path, one line per problem, in file
// order; empty when there is nothing to say. Throws std::runtime_error, saying why, for a
// file that is missing, cannot be read or holds no section.
std::vector<std::string> CheckTaskFile(const std::string& path);

// Every job of the task file at path with its next start from now, soonest first (those
// that never start last, in file order), as a heading and one line per job. Throws as
// CheckTaskFile.
std::vector<std::string> ListNextStarts(const std::string& path, const DateTime& now);

// Runs the program's command-line form, arguments without the program's name:
// "--check [FILE]" prints CheckTaskFile and returns 1 when it found anything, else 0;
// "--next [FILE]" prints ListNextStarts and returns 0; FILE is Ticklane.ini beside the
// program unless named. A file that does not load is told on err and returns 1; "--help"
// prints the usage and returns 0; any other arguments print it on err and return 2.
int RunTaskCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
