// SPDX-License-Identifier: MIT
#include "TempDir.h"

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Gives tests a private folder on disk and helpers to write, read and age files. The constructor
// makes the folder with mkdtemp and the destructor deletes the whole tree, so the paths that write
// and writeScript return are good only while the object lives. The lock at the end is an flock on
// a folder itself, held through a descriptor that stays open for the life of the object.
TempDir::TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "ticklane-test-XXXXXX").string();
    // mkdtemp replaces the six X in place, so pattern holds the real path afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests may leave read-only files or folders behind; make them removable first.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    // The walk above visits only what lies inside, and removing entries needs write and search
    // rights on the folder itself too.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& name, const std::string& bytes) const {
    const std::string path = file(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return path;
}

std::string TempDir::writeScript(const std::string& name, const std::string& body) const {
    const std::string path = write(name, "#!/bin/sh\n" + body);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string fixturePath(const std::string& name) {
    return std::string(TICKLANE_TEST_DATA) + "/" + name;
}

void backdate(const std::string& path) {
    timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 120;
    times[1] = times[0];
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

TicklaneLock::TicklaneLock(const std::string& folder)
    : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    // With LOCK_NB a lock held elsewhere makes the constructor throw at once, where a plain
    // LOCK_EX would leave the test waiting.
    if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0)
        throw std::runtime_error("cannot lock " + folder);
}

TicklaneLock::~TicklaneLock() {
    ::close(fd_);
}
