// SPDX-License-Identifier: MIT
#include "OwnFolder.h"

#include "FileService.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

// Opens folders by descriptor and checks what was really opened, so that later steps work on that
// folder whatever its name comes to mean. Opening a top folder and opening a child share one
// routine, which hands back an object holding either a live descriptor or the reason for refusal.
// Listing, probing and removal then go through that descriptor, and do nothing when there is none.
constexpr unsigned kOwnMode = 0700;

// A link is judged as itself, so one that leads to a regular file still fails the type test.
bool isOwnRegularFile(int folderFd, const char* name) {
    struct stat st {};
    return fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
           st.st_uid == geteuid();
}

} // namespace

// The source is left with -1, so just one of the two destructors closes the descriptor.
OwnFolder::OwnFolder(OwnFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), refusal_(other.refusal_), error_(other.error_),
      mode_(other.mode_) {}

OwnFolder& OwnFolder::operator=(OwnFolder&& other) noexcept {
    // Without this test a self-move would close the descriptor it is meant to keep.
    if (this != &other) {
        if (fd_ >= 0)
            close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        refusal_ = other.refusal_;
        error_ = other.error_;
        mode_ = other.mode_;
    }
    return *this;
}

OwnFolder::~OwnFolder() {
    if (fd_ >= 0)
        close(fd_);
}

OwnFolder OwnFolder::opened(int parentFd, const std::string& name, bool make, bool top) {
    OwnFolder folder;
    // Set beforehand, so a system call that fails below need only fill in error_.
    folder.refusal_ = FolderRefusal::Failed;
    const bool made = make && mkdirat(parentFd, name.c_str(), kOwnMode) == 0;
    // EEXIST is no failure: what is already there goes through the same checks as a new folder.
    if (make && !made && errno != EEXIST) {
        folder.error_ = errno;
        return folder;
    }
    const int fd = openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Saved because the fstatat below, which only looks for a clearer reason, may overwrite
        // it. A real folder that would not open, say for lack of permission, stays Failed with
        // this errno.
        const int error = errno;
        struct stat st {};
        if (fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            folder.refusal_ = errno == ENOENT ? FolderRefusal::Missing : FolderRefusal::Failed;
        else if (S_ISLNK(st.st_mode))
            folder.refusal_ = FolderRefusal::Link;
        else if (!S_ISDIR(st.st_mode))
            folder.refusal_ = FolderRefusal::NotFolder;
        folder.error_ = error;
        return folder;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        folder.error_ = errno;
        close(fd);
        return folder;
    }
    if (st.st_uid != geteuid()) {
        folder.refusal_ = FolderRefusal::OtherOwner;
        close(fd);
        return folder;
    }
    // The set-id and sticky bits count too, so 02700 is not equal to 0700.
    unsigned mode = st.st_mode & 07777;
    // The umask may have taken bits off a folder made just now; an inner folder of an
    // earlier version may have more than ours.
    if ((made || !top) && mode != kOwnMode && fchmod(fd, kOwnMode) == 0)
        mode = kOwnMode;
    // A top folder found at 0755 is refused and left as it is, while a child whose fchmod failed
    // is still accepted.
    if (top && mode != kOwnMode) {
        folder.refusal_ = FolderRefusal::NotMadeByUs;
        folder.mode_ = mode;
        close(fd);
        return folder;
    }
    folder.fd_ = fd;
    folder.refusal_ = FolderRefusal::None;
    return folder;
}

OwnFolder OwnFolder::openTop(const std::string& parentPath, const std::string& name, bool make) {
    // O_PATH suffices for the calls relative to it and needs no read permission on the parent.
    const int parent = open(parentPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) {
        OwnFolder folder;
        folder.refusal_ = errno == ENOENT ? FolderRefusal::Missing : FolderRefusal::Failed;
        folder.error_ = errno;
        return folder;
    }
    OwnFolder folder = opened(parent, name, make, true);
    close(parent);
    return folder;
}

OwnFolder OwnFolder::openChild(const std::string& name, bool make) const {
    // A child of a refused folder passes on the parent's reason and errno.
    if (fd_ < 0) {
        OwnFolder folder;
        folder.refusal_ = refusal_;
        folder.error_ = error_;
        return folder;
    }
    return opened(fd_, name, make, false);
}

std::vector<std::string>
OwnFolder::ownFiles(const std::function<bool(std::string_view)>& named) const {
    std::vector<std::string> names;
    // closedir closes the descriptor it was given, so the stream gets a duplicate and fd_ stays
    // open.
    const int listFd = fd_ < 0 ? -1 : fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (listFd < 0)
        return names;
    DIR* dir = fdopendir(listFd);
    if (dir == nullptr) {
        close(listFd);
        return names;
    }
    rewinddir(dir); // the copy shares its offset with fd_, which an earlier listing moved
    while (const dirent* entry = readdir(dir))
        if (named(entry->d_name) && isOwnRegularFile(fd_, entry->d_name))
            names.emplace_back(entry->d_name);
    closedir(dir);
    return names;
}

// Only ENOENT proves the name free; another error, or no open folder, gives false.
bool OwnFolder::isFree(const std::string& name) const {
    struct stat st {};
    return fd_ >= 0 && fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

bool OwnFolder::removeOwnFile(const std::string& name) const {
    // Were it swapped for a link in between, the link itself would go, never what it names.
    return fd_ >= 0 && isOwnRegularFile(fd_, name.c_str()) && unlinkat(fd_, name.c_str(), 0) == 0;
}

bool OwnFolder::removeEmptyChild(const std::string& name) const {
    // The kernel itself refuses a folder that still has entries, so no emptiness check is needed
    // first.
    return fd_ >= 0 && unlinkat(fd_, name.c_str(), AT_REMOVEDIR) == 0;
}

std::string RefusalWords(const OwnFolder& folder, const std::string& shownName) {
    switch (folder.refusal()) {
    case FolderRefusal::None:
    case FolderRefusal::Missing:
        return {};
    case FolderRefusal::Link:
        return shownName + " is a link";
    case FolderRefusal::NotFolder:
        return shownName + " is not a folder";
    case FolderRefusal::OtherOwner:
        return shownName + " belongs to another user";
    case FolderRefusal::NotMadeByUs: {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", folder.mode());
        return shownName + " was not made by Ticklane (mode " + mode + ", not 0700)";
    }
    case FolderRefusal::Failed:
        break;
    }
    return shownName + " cannot be opened: " + ErrorText(folder.error());
}

} // namespace platform
