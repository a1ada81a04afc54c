// SPDX-License-Identifier: MIT
#include "ProgramFolder.h"

#include <filesystem>
#include <system_error>

namespace platform {
namespace {
std::string overrideFolder;
}

std::string ProgramFolder() {
    // An empty text means no folder is set, so clearing it brings back the lookup below.
    if (!overrideFolder.empty())
        return overrideFolder;
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // When the link cannot be read, the working folder stands in; if that fails too, the result is
    // empty and nothing is thrown.
    if (ec)
        return std::filesystem::current_path(ec).string();
    return exe.parent_path().string();
}

void setProgramFolder(std::string folder) {
    overrideFolder = std::move(folder);
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

} // namespace platform
