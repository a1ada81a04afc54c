// SPDX-License-Identifier: MIT
#include "FileService.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

FileIdentity fileIdentityOf(const struct stat& st) {
    return {
        static_cast<std::uint64_t>(st.st_dev),         static_cast<std::uint64_t>(st.st_ino),
        static_cast<std::int64_t>(st.st_size),         static_cast<std::int64_t>(st.st_mtim.tv_sec),
        static_cast<std::int64_t>(st.st_mtim.tv_nsec), static_cast<std::int64_t>(st.st_ctim.tv_sec),
        static_cast<std::int64_t>(st.st_ctim.tv_nsec)};
}

// Whether st shows the very version read: same file, size, modification and change time.
bool isVersion(const struct stat& st, const FileIdentity& read) {
    return fileIdentityOf(st) == read;
}

// Whether st, taken after an exchange, is the file of the version read: the exchange itself
// moves its change time, so only that is not compared.
bool isFileOfVersion(const struct stat& st, const FileIdentity& read) {
    FileIdentity id = fileIdentityOf(st);
    id.ctimeSeconds = read.ctimeSeconds;
    id.ctimeNanoseconds = read.ctimeNanoseconds;
    return id == read;
}

std::function<void(const std::string&)>& beforeExchangeHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string fileNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path names, links followed: a task file kept elsewhere and linked beside
// the program stays a link, and its target gets the new text.
std::string linkTarget(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return path;
    std::string target(real);
    std::free(real);
    return target;
}

// A write's new text goes first to "." + the file's name + ".ticklane-" + six random
// letters or digits, beside the file, and is renamed over it when complete.
constexpr std::string_view kTempMarker = ".ticklane-";
constexpr std::size_t kTempRandom = 6;

std::string tempPrefixOf(const std::string& target) {
    std::string prefix = "."; // built by appends: GCC 12 warns falsely on "." + string at -O3
    prefix += fileNameOf(target);
    prefix += kTempMarker;
    return prefix;
}

bool isTempNameOf(std::string_view name, const std::string& prefix) {
    if (name.size() != prefix.size() + kTempRandom || !name.starts_with(prefix))
        return false;
    for (const char c : name.substr(prefix.size()))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

// A rewrite in place first keeps the old bytes in "." + the file's name + ".ticklane-old-"
// + six letters or digits, beside the file, until the new bytes are on disk. The copy is
// written under a temporary's name and linked to this one only once it is complete, so a
// copy by this name always holds the whole old text.
constexpr std::string_view kCopyMarker = "old-";

bool isCopyNameOf(std::string_view name, const std::string& prefix) {
    std::string copyPrefix = prefix;
    copyPrefix += kCopyMarker;
    return isTempNameOf(name, copyPrefix);
}

bool readWhole(int fd, std::string& bytes);

// Whether the copy named in folder holds exactly the bytes of the file at target.
bool copyMatches(int folder, const char* copyName, const std::string& target,
                 std::optional<std::string>& fileBytes) {
    if (!fileBytes) {
        const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return false;
        struct stat st;
        std::string bytes;
        const bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && readWhole(fd, bytes);
        ::close(fd);
        if (!read)
            return false;
        fileBytes = std::move(bytes);
    }
    const int fd = ::openat(folder, copyName, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    std::string copy;
    const bool read = readWhole(fd, copy);
    ::close(fd);
    return read && copy == *fileBytes;
}

// Removes the temporary files that writes to this file left when they were killed
// before the rename: only files named as ours for this very file, regular files (never
// a link), and untouched for over a minute, which no write still under way can be. A copy
// of old bytes goes too once it is as old and holds what the file holds, so that it can
// hide nothing; any other copy stays for the user.
void removeStaleTemporariesOf(const std::string& path) {
    constexpr time_t kStaleSeconds = 60;
    const std::string target = linkTarget(path);
    const std::string prefix = tempPrefixOf(target);
    DIR* folder = ::opendir(folderOf(target).c_str());
    if (!folder)
        return;
    const time_t staleBefore = WallClockNow().tv_sec - kStaleSeconds;
    std::optional<std::string> fileBytes;
    while (const dirent* entry = ::readdir(folder)) {
        const bool temporary = isTempNameOf(entry->d_name, prefix);
        if (!temporary && !isCopyNameOf(entry->d_name, prefix))
            continue;
        struct stat st;
        if (::fstatat(::dirfd(folder), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_mtime >= staleBefore)
            continue;
        if (temporary || copyMatches(::dirfd(folder), entry->d_name, target, fileBytes))
            ::unlinkat(::dirfd(folder), entry->d_name, 0);
    }
    ::closedir(folder);
}

// Reads the whole of an open file into bytes, from its start whatever its offset.
bool readWhole(int fd, std::string& bytes) {
    bytes.clear();
    std::size_t got = 0;
    for (;;) {
        if (got == bytes.size())
            bytes.resize(bytes.size() + 4096);
        const ssize_t n =
            ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return true;
}

// Reads a regular file whole. O_NONBLOCK keeps a FIFO from blocking the open; anything
// but a regular file is refused rather than read (a device could stream forever).
FileRead readRegular(const std::string& path, std::string& bytes, FileIdentity& id,
                     timespec& takenAt) {
    takenAt = WallClockNow(); // before the read: a change during it is not trusted away
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT ? FileRead::Missing : FileRead::Failed;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return FileRead::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFile;
        return FileRead::Failed;
    }
    id = fileIdentityOf(st); // taken before reading: a change during the read shows next time
    bytes.clear();
    // One byte more than the file holds, so that the read that finds its end needs no
    // larger buffer (and no copy of the whole file into it).
    bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t got = 0;
    for (;;) {
        if (got == bytes.size())
            bytes.resize(bytes.size() + 4096);
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return FileRead::Failed;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    ::close(fd);
    return FileRead::Ok;
}

void syncFolder(const std::string& folder) {
    // Makes the rename itself durable; a folder that cannot be synced loses nothing.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The mode mask of the process, read without changing it: umask() can only be read by
// setting it, which would leave every other thread with a mask of 0 for that moment.
mode_t currentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("Umask:")) {
            char* end = nullptr;
            const unsigned long mask = std::strtoul(line.c_str() + 6, &end, 8);
            if (end != line.c_str() + 6)
                return static_cast<mode_t>(mask & 0777);
        }
    }
    const mode_t mask = ::umask(0); // no /proc: the only other way
    ::umask(mask);
    return mask;
}

// Whether the file at target, as st describes it, may be replaced. A file whose owner
// may not write it was made read-only on purpose, and replacing it by a rename would
// ignore that (root's own checks would let any write through); a user the mode does not
// let write the file may not replace it either, whatever the folder allows. Sets errno
// when not.
bool mayReplace(const std::string& target, const struct stat& st) {
    if ((st.st_mode & S_IWUSR) == 0) {
        errno = EACCES;
        return false;
    }
    return ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0;
}

// Writes all of bytes from the start of the open file; false with errno set on failure.
bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Calls get(buffer, size) as the xattr calls want: first for the size, then with room for
// it, again while the answer grows meanwhile (ERANGE). False with errno set on failure.
template <class Get> bool fetchSized(Get get, std::string& out) {
    for (;;) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0)
            return false;
        out.resize(static_cast<std::size_t>(size));
        const ssize_t got = get(out.data(), out.size());
        if (got >= 0) {
            out.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
}

using Xattrs = std::map<std::string, std::string>;

// Every extended attribute of the open file that this process can list, with its value;
// none where the file system has none. False when one that is listed cannot be read.
bool xattrsOf(int fd, Xattrs& out) {
    out.clear();
    std::string names;
    if (!fetchSized([fd](char* b, std::size_t n) { return ::flistxattr(fd, b, n); }, names))
        return errno == ENOTSUP;
    for (std::size_t at = 0; at < names.size();) {
        const std::string name(names.c_str() + at);
        at += name.size() + 1;
        if (name.empty())
            continue;
        std::string value;
        if (!fetchSized([&](char* b, std::size_t n) { return ::fgetxattr(fd, name.c_str(), b, n); },
                        value)) {
            if (errno == ENODATA)
                continue; // removed meanwhile
            return false;
        }
        out.emplace(name, std::move(value));
    }
    return true;
}

enum class Keep { Kept, CannotKeep, Failed };

// Gives the new file `to` the owner, group, mode and extended attributes (ACLs live in
// system.posix_acl_access) of the open file `from`, which st describes. CannotKeep when
// any of them cannot be given, so that the caller rewrites the file in place instead of
// dropping it; Failed, with errno set, on any other failure.
Keep keepIdentity(int from, int to, const struct stat& st) {
    struct stat now;
    if (::fstat(to, &now) != 0)
        return Keep::Failed;
    if ((now.st_uid != st.st_uid || now.st_gid != st.st_gid) &&
        ::fchown(to, st.st_uid, st.st_gid) != 0)
        return errno == EPERM ? Keep::CannotKeep : Keep::Failed;
    if (::fchmod(to, st.st_mode & 07777) != 0)
        return Keep::Failed;
    Xattrs wanted;
    Xattrs inherited; // a default ACL of the folder, a security label
    if (!xattrsOf(from, wanted) || !xattrsOf(to, inherited))
        return Keep::CannotKeep;
    for (const auto& [name, value] : inherited)
        if (!wanted.contains(name) && ::fremovexattr(to, name.c_str()) != 0)
            return Keep::CannotKeep;
    for (const auto& [name, value] : wanted)
        if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0)
            return Keep::CannotKeep;
    // The kernel drops set-group-ID for a group the writer is not in, and an ACL sets the
    // group bits: only the mode as it ends up counts.
    if (::fstat(to, &now) != 0)
        return Keep::Failed;
    return (now.st_mode & 07777) == (st.st_mode & 07777) ? Keep::Kept : Keep::CannotKeep;
}

// Renames from to `to` unless a file of that name exists (EEXIST then); a file system
// without such a rename gets a link and an unlink, which refuse the same way.
bool renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

// Writes old, the bytes of the file st describes, to a copy beside target and syncs it, so
// that a rewrite in place can tear nothing for good; copy receives its path. Written under
// a temporary's name first: a copy under its own name is always whole. Only its owner may
// read it (the file's owner where the writer may give it away), since the file's own
// group bits may stand for an ACL's mask rather than for its group.
bool keepCopy(const std::string& target, const struct stat& st, const std::string& old,
              std::string& copy) {
    const std::string folder = folderOf(target);
    const std::string prefix = folder + "/" + tempPrefixOf(target);
    std::string temp = prefix + std::string(kTempRandom, 'X');
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC); // mode 0600
    if (fd < 0)
        return false;
    (void)!::fchown(fd, st.st_uid, st.st_gid); // where allowed; else the writer's own
    if (!writeAll(fd, old) || ::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        errno = error;
        return false;
    }
    ::close(fd);
    copy = prefix;
    copy += kCopyMarker;
    copy += temp.substr(temp.size() - kTempRandom);
    if (!renameNoReplace(temp, copy)) {
        const int error = errno;
        ::unlink(temp.c_str());
        errno = error;
        return false;
    }
    syncFolder(folder);
    return true;
}

// Rewrites the file at target in place, so that every name of it and all it carries stay:
// the old bytes go to a synced copy first, then the file is overwritten, cut to length and
// synced, then the copy is removed. A write that fails puts the old bytes back and removes
// the copy only once they are on disk again. after receives the file's new state.
bool rewriteInPlace(const std::string& target, const std::string& bytes, struct stat& after,
                    const FileIdentity* read) {
    // Never O_CREAT: a file gone meanwhile fails with ENOENT.
    const int fd = ::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    auto failWith = [fd](int error) {
        ::close(fd);
        errno = error;
        return false;
    };
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return failWith(errno);
    if (!S_ISREG(st.st_mode))
        return failWith(EINVAL);
    if (read && !isVersion(st, *read))
        return failWith(ESTALE);
    std::string old;
    std::string copy;
    if (!readWhole(fd, old) || !keepCopy(target, st, old, copy))
        return failWith(errno);
    if (const auto& hook = beforeExchangeHook())
        hook(target);
    // The last look before the file is touched (taking room may move its change time): a
    // writer in place meanwhile wins.
    if (read && (::fstat(fd, &st) != 0 || !isVersion(st, *read))) {
        ::unlink(copy.c_str());
        return failWith(ESTALE);
    }
    // Room for the new bytes first, so that a full disk fails before the file is touched.
    if (!bytes.empty() &&
        ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes.size())) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS) {
        const int error = errno;
        ::unlink(copy.c_str());
        return failWith(error);
    }
    if (!writeAll(fd, bytes) || ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0 ||
        ::fsync(fd) != 0) {
        const int error = errno;
        if (writeAll(fd, old) && ::ftruncate(fd, static_cast<off_t>(old.size())) == 0 &&
            ::fsync(fd) == 0)
            ::unlink(copy.c_str());
        return failWith(error);
    }
    if (::fstat(fd, &after) != 0)
        return failWith(errno);
    ::close(fd);
    ::unlink(copy.c_str());
    syncFolder(folderOf(target));
    return true;
}

// The file a write to path changes: path itself, or the file a link leads to, so that a
// task file kept elsewhere and linked beside the program stays a link. A link whose
// target is missing fails with ENOENT: a write never puts a file in a link's place.
bool writeTarget(const std::string& path, std::string& target) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
        target = path;
        return true;
    }
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return false;
    target = real;
    std::free(real);
    return true;
}

// Puts the complete temporary in the place of the file at target, which must still be
// the one described by orig: an exchange of the two names, which fails with ENOENT when
// the file has gone meanwhile and so never makes one; then the old file, now under the
// temporary's name, is removed. A file system that cannot exchange gets a check of the
// name just before a plain rename, which leaves that moment open.
bool swapIn(const std::string& temp, const std::string& target, const struct stat& orig) {
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        ::unlink(temp.c_str()); // the old file; a kill before this leaves it to the sweep
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    struct stat now;
    if (::lstat(target.c_str(), &now) != 0)
        return false;
    if (now.st_dev != orig.st_dev || now.st_ino != orig.st_ino) {
        errno = ENOENT; // replaced meanwhile by another file, or by a link
        return false;
    }
    return ::rename(temp.c_str(), target.c_str()) == 0;
}

// Puts the complete temporary in the place of the file at target when that is still the
// version read, by an exchange of the two names; then checks what the exchange took out.
// Another file (renamed over target while the temporary was written) is put back, and the
// write fails with ESTALE; otherwise the old file, now under the temporary's name, is
// removed. A file system that cannot exchange gets a check just before a plain rename.
bool swapInVersion(const std::string& temp, const std::string& target, const FileIdentity& read) {
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) {
        if (errno != EINVAL && errno != ENOSYS)
            return false;
        struct stat now;
        if (::lstat(target.c_str(), &now) != 0)
            return false;
        if (!isVersion(now, read)) {
            errno = ESTALE;
            return false;
        }
        return ::rename(temp.c_str(), target.c_str()) == 0;
    }
    struct stat out;
    if (::lstat(temp.c_str(), &out) == 0 && S_ISREG(out.st_mode) && isFileOfVersion(out, read)) {
        ::unlink(temp.c_str()); // the old file; a kill before this leaves it to the sweep
        return true;
    }
    // Not the file read: it goes back where its writer put it, and our text is dropped.
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        errno = ESTALE;
        return false;
    }
    // It cannot go back: it is kept beside the file as a copy of a text that was there,
    // which the next load names, rather than left to the sweep of temporaries.
    std::string copy = temp;
    copy.insert(copy.size() - kTempRandom, kCopyMarker);
    (void)renameNoReplace(temp, copy);
    return true;
}

// Replaces the file at path with bytes, keeping its identity. Normally a temporary file
// in the same folder, given the file's owner, group, mode and extended attributes,
// written, flushed to disk and put in its place by a rename; a file of more than one name,
// or whose owner, group or attributes the temporary cannot be given, is rewritten in place
// (rewriteInPlace). A missing file is created (as the umask allows) unless missing says
// Fail. Returns false with errno set on failure (EACCES for a file that may not be
// written, ENOENT for one gone), leaving the original as it was. replaced receives the
// identities before and after.
bool replaceAtomically(const std::string& linkedPath, const std::string& bytes, MissingFile missing,
                       const FileIdentity* read, Replaced& replaced) {
    std::string path;
    if (!writeTarget(linkedPath, path))
        return false;
    // The file is opened, not looked up: what is read and checked below is the very file
    // that is replaced.
    const int original = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (original < 0 && (errno != ENOENT || missing == MissingFile::Fail))
        return false;
    const bool exists = original >= 0;
    const bool readNone = read && *read == FileIdentity{};
    struct stat orig {};
    auto giveUp = [&](int error) {
        if (exists)
            ::close(original);
        errno = error;
        return false;
    };
    if (exists && ::fstat(original, &orig) != 0)
        return giveUp(errno);
    if (exists && !S_ISREG(orig.st_mode))
        return giveUp(S_ISDIR(orig.st_mode) ? EISDIR : EINVAL);
    if (exists && !mayReplace(path, orig))
        return giveUp(errno);
    // Another version than the one the bytes were made from: a file made, gone or changed.
    if (read && (exists ? readNone || !isVersion(orig, *read) : !readNone))
        return giveUp(ESTALE);
    removeStaleTemporariesOf(path);
    struct stat st;
    if (exists && orig.st_nlink > 1) {
        ::close(original);
        if (!rewriteInPlace(path, bytes, st, read))
            return false;
        replaced = {fileIdentityOf(orig), fileIdentityOf(st)};
        return true;
    }
    const std::string folder = folderOf(path);
    std::string temp = folder + "/" + tempPrefixOf(path) + std::string(kTempRandom, 'X');
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return giveUp(errno);
    auto abandon = [&](int error) {
        ::close(fd);
        ::unlink(temp.c_str());
        return giveUp(error);
    };
    if (exists) {
        switch (keepIdentity(original, fd, orig)) {
        case Keep::Kept:
            break;
        case Keep::Failed:
            return abandon(errno);
        case Keep::CannotKeep:
            ::close(fd);
            ::unlink(temp.c_str());
            ::close(original);
            if (!rewriteInPlace(path, bytes, st, read))
                return false;
            replaced = {fileIdentityOf(orig), fileIdentityOf(st)};
            return true;
        }
    } else if (::fchmod(fd, 0666 & ~currentUmask()) != 0) {
        return abandon(errno);
    }
    if (!writeAll(fd, bytes))
        return abandon(errno);
    if (::fsync(fd) != 0 || ::fstat(fd, &st) != 0)
        return abandon(errno);
    if (const auto& hook = beforeExchangeHook())
        hook(path);
    if (read) {
        struct stat now;
        if (exists && (::fstat(original, &now) != 0 || !isVersion(now, *read)))
            return abandon(ESTALE); // written in place meanwhile
    }
    bool placed = false;
    if (read && exists) {
        placed = swapInVersion(temp, path, *read);
    } else if (readNone) {
        placed = renameNoReplace(temp, path);
        if (!placed && errno == EEXIST)
            errno = ESTALE; // made meanwhile
    } else if (exists && missing == MissingFile::Fail) {
        placed = swapIn(temp, path, orig);
    } else {
        placed = ::rename(temp.c_str(), path.c_str()) == 0;
    }
    if (!placed)
        return abandon(errno);
    // The new file as it stands in place: the rename moved its change time. Its bytes are
    // synced, so closing it can lose nothing.
    (void)::fstat(fd, &st);
    ::close(fd);
    if (exists)
        ::close(original);
    syncFolder(folder);
    replaced.before = exists ? std::optional(fileIdentityOf(orig)) : std::nullopt;
    replaced.after = fileIdentityOf(st);
    return true;
}

// The observer of whole-file reads, for tests.
std::function<void(const std::string&)>& readObserver() {
    static std::function<void(const std::string&)> observer;
    return observer;
}

} // namespace

std::optional<FileIdentity> FileIdentityOf(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return fileIdentityOf(st);
}

std::string ErrorText(int code) {
    return code == kNotRegularFile ? "not a regular file" : std::system_category().message(code);
}

timespec WallClockNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

FileRead ReadRegularFile(const std::string& path, std::string& bytes, FileIdentity& id,
                         timespec& takenAt) {
    if (const auto& observer = readObserver())
        observer(path);
    return readRegular(path, bytes, id, takenAt);
}

void SetFileReadObserver(std::function<void(const std::string& path)> observer) {
    readObserver() = std::move(observer);
}

bool ReplaceFile(const std::string& path, const std::string& bytes, MissingFile missing,
                 Replaced& replaced) {
    return replaceAtomically(path, bytes, missing, nullptr, replaced);
}

bool ReplaceFileRead(const std::string& path, const std::string& bytes, MissingFile missing,
                     const FileIdentity& read, Replaced& replaced) {
    return replaceAtomically(path, bytes, missing, &read, replaced);
}

bool ModifiedWithin(const FileIdentity& id, int seconds) {
    const timespec now = WallClockNow();
    const std::int64_t since = static_cast<std::int64_t>(now.tv_sec) - id.mtimeSeconds;
    return since < seconds || (since == seconds && now.tv_nsec < id.mtimeNanoseconds);
}

void SetBeforeExchangeHook(std::function<void(const std::string& target)> hook) {
    beforeExchangeHook() = std::move(hook);
}

int ReplaceRefusal(const std::string& path, bool exists) {
    struct stat st;
    if (exists) {
        const std::string target = linkTarget(path);
        if (::stat(target.c_str(), &st) == 0 && !mayReplace(target, st))
            return errno;
        return 0;
    }
    if (::stat(folderOf(path).c_str(), &st) != 0)
        return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

void RemoveStaleTemporaries(const std::string& path) {
    removeStaleTemporariesOf(path);
}

std::vector<std::string> InterruptedWriteCopiesOf(const std::string& path) {
    const std::string target = linkTarget(path);
    const std::string prefix = tempPrefixOf(target);
    const std::string folder = folderOf(target);
    std::vector<std::pair<timespec, std::string>> found;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            struct stat st;
            if (isCopyNameOf(entry->d_name, prefix) &&
                ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(st.st_mode))
                found.emplace_back(st.st_mtim, folder + "/" + entry->d_name);
        }
        ::closedir(dir);
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        if (a.first.tv_sec != b.first.tv_sec)
            return a.first.tv_sec < b.first.tv_sec;
        return a.first.tv_nsec != b.first.tv_nsec ? a.first.tv_nsec < b.first.tv_nsec
                                                  : a.second < b.second;
    });
    std::vector<std::string> copies;
    for (auto& [when, name] : found)
        copies.push_back(std::move(name));
    return copies;
}

} // namespace platform
