// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Why a folder is not one Ticklane keeps files of its own in.
enum class FolderRefusal {
    None,
    Missing,     // not there, and not to be made
    Link,        // a symbolic link, wherever it leads
    NotFolder,   // a file, a FIFO, a device
    OtherOwner,  // owned by another user
    NotMadeByUs, // a top folder whose mode is not the 0700 Ticklane gives it
    Failed,      // cannot be made or opened; error tells why
};

// A folder that holds Ticklane's own files (the kept output), held by descriptor: every
// step inside it is made relative to that descriptor and never follows a link, so no link
// put in its place, nor a rename on the way, can turn a removal or a mode change onto a
// folder of the user's.
//
// A top folder is Ticklane's when it is a real folder (not a link), owned by the effective
// user, with mode exactly 0700: Ticklane makes it so, and earlier versions set it so at
// every run. A folder inside one is Ticklane's when it is a real folder owned by the user;
// it is given mode 0700 if it had more (earlier versions made them as the umask allowed).
class OwnFolder {
public:
    OwnFolder() = default;
    OwnFolder(OwnFolder&& other) noexcept;
    OwnFolder& operator=(OwnFolder&& other) noexcept;
    OwnFolder(const OwnFolder&) = delete;
    OwnFolder& operator=(const OwnFolder&) = delete;
    ~OwnFolder();

    // The top folder name inside the folder at parentPath (the path followed as it is
    // spelt), made with mode 0700 when missing and make is set.
    static OwnFolder openTop(const std::string& parentPath, const std::string& name, bool make);
    // The folder name inside this one, made when missing and make is set.
    OwnFolder openChild(const std::string& name, bool make) const;

    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    FolderRefusal refusal() const { return refusal_; }
    int error() const { return error_; }    // the errno of Failed
    unsigned mode() const { return mode_; } // the permission bits of NotMadeByUs

    // The names of the regular files in it that are owned by the user and that named
    // accepts; unsorted.
    std::vector<std::string> ownFiles(const std::function<bool(std::string_view)>& named) const;
    // Whether nothing at all is called name in it (links count as something).
    bool isFree(const std::string& name) const;
    // Removes the file name when it is a regular file owned by the user; true when gone.
    bool removeOwnFile(const std::string& name) const;
    // Removes the folder name when it is empty; true when gone.
    bool removeEmptyChild(const std::string& name) const;

private:
    static OwnFolder opened(int parentFd, const std::string& name, bool make, bool top);

    int fd_ = -1;
    FolderRefusal refusal_ = FolderRefusal::Missing;
    int error_ = 0;
    unsigned mode_ = 0;
};

// The refusal in words, after the folder's name as the user knows it: "Ticklane.output is
// a link", "Ticklane.output/backup belongs to another user", "Ticklane.output was not made
// by Ticklane (mode 0755, not 0700)". Empty for None and Missing.
std::string RefusalWords(const OwnFolder& folder, const std::string& shownName);

} // namespace platform
