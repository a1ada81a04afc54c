// SPDX-License-Identifier: MIT
#include "RecordFile.h"

#include "platform/FileService.h"

// Finds paths beside a given file and reads whole files, giving empty text on failure.
std::string FileBeside(const std::string& file, const std::string& name) {
    const std::size_t slash = file.rfind('/');
    // For "/a" the folder is empty, so the result still starts at the root.
    const std::string folder = slash == std::string::npos ? "." : file.substr(0, slash);
    return folder + "/" + name;
}

std::string ReadRecordFile(const std::string& path) {
    std::string bytes;
    platform::FileIdentity id;
    timespec takenAt{};
    if (platform::ReadRegularFile(path, bytes, id, takenAt) != platform::FileRead::Ok)
        return {};
    return bytes;
}
