// SPDX-License-Identifier: MIT
#include "FolderLock.h"

#include <fstream>
#include <iomanip>
#include <sstream>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace platform {

bool FolderHasTicklane(const std::string& folder) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0)
        return false;
    std::ifstream locks("/proc/locks");
    if (!locks)
        return true;
    // The table names each locked file as "MAJOR:MINOR:INODE", the device's numbers in hex:
    // "1: FLOCK  ADVISORY  WRITE 4242 fe:00:1103 0 EOF".
    std::ostringstream wanted;
    wanted << std::hex << std::setfill('0') << std::setw(2) << major(status.st_dev) << ':'
           << std::setw(2) << minor(status.st_dev) << ':' << std::dec << status.st_ino;
    const std::string file = wanted.str();
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream words(line);
        std::vector<std::string> fields;
        for (std::string word; words >> word;)
            if (word != "->") // a waiter's line, after the holder's
                fields.push_back(word);
        // "1:", "FLOCK", "ADVISORY", "WRITE", pid, file, ...
        if (fields.size() >= 6 && fields[1] == "FLOCK" && fields[3] == "WRITE" && fields[5] == file)
            return true;
    }
    return false;
}

} // namespace platform
