// SPDX-License-Identifier: MIT
#pragma once

#include "CommandLine.h"
#include "TaskListings.h"

#include <string>
#include <vector>

// What a hand edit got wrong in the task file at path, one line per problem, in file
// order; empty when there is nothing to say. Throws std::runtime_error, saying why, for a
// file that is missing, cannot be read or holds no section.
std::vector<std::string> CheckTaskFile(const std::string& path);
