// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // The path of name inside the folder.
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Writes bytes to name inside the folder and returns its path.
    std::string write(const std::string& name, const std::string& bytes) const;
    // Writes a shell script of that body to name inside the folder, executable by its
    // owner alone, and returns its path.
    std::string writeScript(const std::string& name, const std::string& body) const;

private:
    std::string path_;
};

// Holds the lock on a folder that a running Ticklane of that folder holds, while it lives:
// the command line then finds a Ticklane following the runs on record, as it does beside
// the real program.
class TicklaneLock {
public:
    explicit TicklaneLock(const std::string& folder);
    ~TicklaneLock();
    TicklaneLock(const TicklaneLock&) = delete;
    TicklaneLock& operator=(const TicklaneLock&) = delete;

private:
    int fd_ = -1;
};

// The whole content of a file as bytes; empty when it cannot be read.
std::string readFile(const std::string& path);
// Sets a file's times two minutes back, so that the next write or read takes it for the
// leftover of a write killed long ago.
void backdate(const std::string& path);
// The path of a fixture under tests/data.
std::string fixturePath(const std::string& name);
