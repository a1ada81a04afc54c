// SPDX-License-Identifier: MIT
#include "ProgramFolder.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace platform {
namespace {
std::string overrideFolder;

namespace fs = std::filesystem;

const char* const kSampleNames[] = {"Ticklane.ini", "AppSettings.ini"};

// The folder of the sample files shipped with the program at executableFolder, empty when
// there is none.
fs::path samplesFolder(const fs::path& executableFolder) {
    std::error_code ec;
    for (const fs::path& folder :
         {executableFolder, executableFolder / ".." / ".." / "share" / "ticklane"})
        for (const char* name : kSampleNames)
            if (fs::is_regular_file(folder / name, ec))
                return folder;
    return {};
}

// Makes the user's folder from the samples, whole or not at all: filled beside it under a
// name of its own, then renamed into place, so that two first starts at once, or one cut
// off, never leave a folder with half the files. Readable by the user alone, as the
// results and output it will hold.
void makeUserFolder(const fs::path& folder, const fs::path& samples) {
    std::error_code ec;
    fs::create_directories(folder.parent_path(), ec);
    std::string pattern = (folder.parent_path() / ".ticklane-new-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        return;
    const fs::path fresh = pattern;
    if (!samples.empty())
        for (const char* name : kSampleNames)
            if (fs::is_regular_file(samples / name, ec))
                fs::copy_file(samples / name, fresh / name, ec);
    for (const char* name : kSampleNames)
        fs::permissions(fresh / name, fs::perms::owner_read | fs::perms::owner_write, ec);
    fs::rename(fresh, folder, ec);
    if (ec) // made meanwhile by another start: that one stands
        fs::remove_all(fresh, ec);
}

} // namespace

std::string ResolveProgramFolder(const std::string& executableFolder, const char* xdgConfigHome,
                                 const char* home) {
    if (access(executableFolder.c_str(), W_OK) == 0)
        return executableFolder;
    fs::path configHome;
    if (xdgConfigHome && fs::path(xdgConfigHome).is_absolute())
        configHome = xdgConfigHome;
    else if (home && fs::path(home).is_absolute())
        configHome = fs::path(home) / ".config";
    else
        return executableFolder;
    const fs::path folder = configHome.lexically_normal() / "ticklane";
    std::error_code ec;
    if (!fs::exists(folder, ec))
        makeUserFolder(folder, samplesFolder(executableFolder));
    std::string path = folder.string();
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string ProgramFolder() {
    if (!overrideFolder.empty())
        return overrideFolder;
    // Worked out once: the folder, once made, is the same for the life of the process.
    static const std::string folder = [] {
        std::error_code ec;
        const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        const std::string executableFolder =
            ec ? std::filesystem::current_path(ec).string() : exe.parent_path().string();
        return ResolveProgramFolder(executableFolder, std::getenv("XDG_CONFIG_HOME"),
                                    std::getenv("HOME"));
    }();
    return folder;
}

void setProgramFolder(std::string folder) {
    overrideFolder = std::move(folder);
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

} // namespace platform
