// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// The file access of the program's own record files (results, history); their text is
// read and made by the pure functions of RecordText.h and of each file's own core.

// The file called name in the folder of file (the current folder for a bare name).
std::string FileBeside(const std::string& file, const std::string& name);
// The bytes of the regular file at path; empty for one that is missing or cannot be read.
std::string ReadRecordFile(const std::string& path);
