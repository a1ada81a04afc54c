// SPDX-License-Identifier: MIT
#include "PrivateProfile.h"

#include "ProfileText.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

thread_local int lastError = 0;

bool fail(int error) {
    lastError = error;
    return false;
}

// What tells one version of a file from another without reading it.
struct Identity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
};

Identity identityOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

bool matches(const struct stat& st, const Identity& id) {
    return st.st_dev == id.dev && st.st_ino == id.ino && st.st_size == id.size &&
           st.st_mtim.tv_sec == id.mtime.tv_sec && st.st_mtim.tv_nsec == id.mtime.tv_nsec;
}

timespec wallClockNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

FileIdentity fileIdentityOf(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::int64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
            static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

// Per path as written, the version our own writes started from and those they made of the
// file, oldest first, for as long as each write started from the version the one before
// it left; a write that finds the file changed by someone else, or missing (FileIdentity{}),
// starts the chain again from what it found.
constexpr std::size_t kOwnVersionsKept = 64;

std::map<std::string, std::vector<FileIdentity>>& ownVersions() {
    static std::map<std::string, std::vector<FileIdentity>> versions;
    return versions;
}

void recordOwnWrite(const std::string& path, const struct stat* before, const struct stat& after) {
    std::vector<FileIdentity>& chain = ownVersions()[path];
    const FileIdentity from = before ? fileIdentityOf(*before) : FileIdentity{};
    if (!before || chain.empty() || !(chain.back() == from))
        chain = {from};
    chain.push_back(fileIdentityOf(after));
    if (chain.size() > kOwnVersionsKept)
        chain.erase(chain.begin());
}

// The parsed image of the last file read or written. Loading a file of N sections asks
// for every section by name, so without it the file would be read and parsed N times.
struct Cache {
    bool valid = false;
    std::string path; // as the caller spelled it
    Identity id;
    timespec takenAt{}; // when the image's bytes were read or written
    ProfileText text;
};

// Whether an image whose file still shows the same identity may be trusted. File times
// are coarse (a few milliseconds on many kernels, seconds on some file systems), so a
// same-size rewrite by another program soon after the image was taken can keep the old
// time; only a file last changed clearly before that moment is known to be unchanged.
bool settled(const Cache& c) {
    constexpr time_t kMarginSeconds = 2;
    const timespec& m = c.id.mtime;
    const time_t limit = c.takenAt.tv_sec - kMarginSeconds;
    return m.tv_sec < limit || (m.tv_sec == limit && m.tv_nsec < c.takenAt.tv_nsec);
}

Cache& cache() {
    static Cache c;
    return c;
}

// The held image of a path while batches for it are open.
struct BatchState {
    std::string path;
    int refs = 0;
    bool prepared = false; // text holds the file's image
    bool dirty = false;    // a write changed text since it was prepared or committed
    ProfileText text;
};

std::vector<std::unique_ptr<BatchState>>& batches() {
    static std::vector<std::unique_ptr<BatchState>> open;
    return open;
}

BatchState* batchFor(const std::string& path) {
    for (const auto& b : batches())
        if (b->path == path)
            return b.get();
    return nullptr;
}

enum class Load { Ok, Missing, Failed };

// The paths whose reads are inside a ProfileReadScope, and whether the file has been
// checked since the scope opened.
struct ReadScope {
    std::string path;
    int refs = 0;
    bool checked = false;
};

std::vector<ReadScope>& readScopes() {
    static std::vector<ReadScope> open;
    return open;
}

ReadScope* readScopeFor(const std::string& path) {
    for (ReadScope& s : readScopes())
        if (s.path == path)
            return &s;
    return nullptr;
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

// Removes the temporary files that writes to this file left when they were killed
// before the rename: only files named as ours for this very file, regular files (never
// a link), and untouched for over a minute, which no write still under way can be.
void removeStaleTemporaries(const std::string& path) {
    constexpr time_t kStaleSeconds = 60;
    const std::string target = linkTarget(path);
    const std::string prefix = tempPrefixOf(target);
    DIR* folder = ::opendir(folderOf(target).c_str());
    if (!folder)
        return;
    const time_t staleBefore = wallClockNow().tv_sec - kStaleSeconds;
    while (const dirent* entry = ::readdir(folder)) {
        if (!isTempNameOf(entry->d_name, prefix))
            continue;
        struct stat st;
        if (::fstatat(::dirfd(folder), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_mtime < staleBefore)
            ::unlinkat(::dirfd(folder), entry->d_name, 0);
    }
    ::closedir(folder);
}

// Reads a regular file whole. O_NONBLOCK keeps a FIFO from blocking the open; anything
// but a regular file is refused rather than read (a device could stream forever).
Load readRegular(const std::string& path, std::string& bytes, Identity& id, timespec& takenAt) {
    takenAt = wallClockNow(); // before the read: a change during it is not trusted away
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT ? Load::Missing : Load::Failed;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return Load::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFile;
        return Load::Failed;
    }
    id = identityOf(st); // taken before reading: a change during the read shows next time
    bytes.clear();
    // One byte more than the file holds, so that the read that finds its end needs no
    // larger buffer (and no copy of the whole file into it).
    bytes.resize(static_cast<std::size_t>(st.st_size));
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
            return Load::Failed;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    ::close(fd);
    return Load::Ok;
}

// Brings the cache up to date with the file at path. On Failed, errno tells why. Reads
// inside a read scope trust the image checked at the scope's first read; a write always
// checks, since writing over a change it did not see would lose that change.
Load loadCached(const std::string& path, bool forWrite = false) {
    Cache& c = cache();
    ReadScope* scope = readScopeFor(path);
    if (scope && scope->checked && !forWrite && c.valid && c.path == path)
        return Load::Ok;
    if (scope)
        scope->checked = false;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        const int error = errno;
        if (error != ENOENT)
            return Load::Failed;
        removeStaleTemporaries(path); // a killed first write of the file leaves one
        errno = error;
        return Load::Missing;
    }
    if (c.valid && matches(st, c.id) && settled(c)) {
        c.path = path;
        if (scope)
            scope->checked = true;
        return Load::Ok;
    }
    c.valid = false;
    removeStaleTemporaries(path);
    std::string bytes;
    Identity id;
    timespec takenAt{};
    const Load result = readRegular(path, bytes, id, takenAt);
    if (result != Load::Ok)
        return result;
    c.text = ProfileText::parse(std::move(bytes));
    c.id = id;
    c.takenAt = takenAt;
    c.path = path;
    c.valid = true;
    if (scope)
        scope->checked = true;
    return Load::Ok;
}

// The image reads of path see: a batch's held image, else the file's; nullptr when the
// file is missing (lastError 0) or cannot be read (lastError tells why).
const ProfileText* current(const std::string& path) {
    lastError = 0;
    if (BatchState* b = batchFor(path); b && b->prepared)
        return &b->text;
    switch (loadCached(path)) {
    case Load::Ok:
        return &cache().text;
    case Load::Missing:
        return nullptr;
    case Load::Failed:
        break;
    }
    lastError = errno;
    return nullptr;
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

// Replaces the file at path with bytes: a temporary file in the same folder, written,
// flushed to disk and renamed over the original, with its permissions. Returns false with
// errno set on failure (EACCES for a file that may not be written), leaving the original
// as it was. id receives the new file's identity.
bool replaceAtomically(const std::string& linkedPath, const std::string& bytes, Identity& id) {
    const std::string path = linkTarget(linkedPath);
    struct stat orig;
    const bool exists = ::stat(path.c_str(), &orig) == 0;
    if (!exists && errno != ENOENT)
        return false;
    if (exists && !S_ISREG(orig.st_mode)) {
        errno = S_ISDIR(orig.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    if (exists && !mayReplace(path, orig))
        return false;
    removeStaleTemporaries(path);
    const std::string folder = folderOf(path);
    std::string temp = folder + "/" + tempPrefixOf(path) + std::string(kTempRandom, 'X');
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    auto abandon = [&](int error) {
        ::close(fd);
        ::unlink(temp.c_str());
        errno = error;
        return false;
    };
    mode_t mode;
    if (exists) {
        mode = orig.st_mode & 07777;
        (void)!::fchown(fd, orig.st_uid, orig.st_gid); // succeeds only where allowed; harmless
    } else {
        mode = 0666 & ~currentUmask();
    }
    if (::fchmod(fd, mode) != 0)
        return abandon(errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return abandon(errno);
        done += static_cast<std::size_t>(n);
    }
    struct stat st;
    if (::fsync(fd) != 0 || ::fstat(fd, &st) != 0)
        return abandon(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        errno = error;
        return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        errno = error;
        return false;
    }
    syncFolder(folder);
    id = identityOf(st);
    recordOwnWrite(linkedPath, exists ? &orig : nullptr, st);
    return true;
}

// The image a write works on. Inside a batch: the held image, prepared on first use.
// Otherwise: the cached image of the file, or a fresh one for a missing file. Returns
// nullptr with lastError set when the file cannot be read (writing then would lose it).
ProfileText* prepare(const std::string& path, bool& batched, bool& existed) {
    Cache& c = cache();
    BatchState* b = batchFor(path);
    batched = b != nullptr;
    if (b && b->prepared) {
        existed = true;
        return &b->text;
    }
    const Load load = loadCached(path, true);
    if (load == Load::Failed) {
        fail(errno);
        return nullptr;
    }
    existed = load == Load::Ok;
    if (!existed) {
        c.valid = false;
        c.text = ProfileText();
    }
    if (!b)
        return &c.text;
    if (existed) {
        // A file that may not be written fails now, as an unbatched write would.
        const std::string target = linkTarget(path);
        struct stat st;
        if (::stat(target.c_str(), &st) == 0 && !mayReplace(target, st)) {
            fail(errno);
            return nullptr;
        }
    } else {
        // No file to read: at least the folder must be there, or the write fails now.
        struct stat st;
        if (::stat(folderOf(path).c_str(), &st) != 0) {
            fail(errno);
            return nullptr;
        }
        if (!S_ISDIR(st.st_mode)) {
            fail(ENOTDIR);
            return nullptr;
        }
    }
    b->text = std::move(c.text);
    c.valid = false;
    b->prepared = true;
    return &b->text;
}

// Writes the changed image of an unbatched write; keeps the cache in step with the disk.
bool store(const std::string& path, bool batched) {
    if (batched) {
        batchFor(path)->dirty = true;
        return true;
    }
    Cache& c = cache();
    Identity id;
    if (!replaceAtomically(path, c.text.render(), id)) {
        c.valid = false; // memory holds a change the disk does not
        return fail(errno);
    }
    c.id = id;
    c.takenAt = wallClockNow();
    c.path = path;
    c.valid = true;
    return true;
}

} // namespace

std::uint32_t GetPrivateProfileSectionNamesA(char* buffer, std::uint32_t size,
                                             const std::string& path) {
    const ProfileText* text = current(path);
    return copyList(text ? text->sectionNames() : std::string(), buffer, size);
}

std::uint32_t GetPrivateProfileSectionA(const std::string& section, char* buffer,
                                        std::uint32_t size, const std::string& path) {
    static std::string lines; // reused: a load asks once per section
    lines.clear();
    const ProfileText* text = current(path);
    if (text)
        text->sectionLines(section, lines);
    return copyList(lines, buffer, size);
}

bool WritePrivateProfileSectionA(const std::string& section, const char* block,
                                 const std::string& path) {
    if (!isSectionName(section))
        return fail(EINVAL);
    std::vector<std::string_view> lines;
    if (block) {
        for (const char* p = block; *p;) {
            const std::string_view line(p);
            if (!readsBackAsEntry(line))
                return fail(EINVAL);
            lines.push_back(line);
            p += line.size() + 1;
        }
    }
    bool batched = false;
    bool existed = false;
    ProfileText* text = prepare(path, batched, existed);
    if (!text)
        return false;
    if (!block) {
        // Removing a section that is not there changes nothing, so nothing is written.
        if (!text->removeSection(section))
            return true;
    } else {
        text->replaceSection(section, lines);
    }
    return store(path, batched);
}

bool WritePrivateProfileStringA(const std::string& section, const std::string& key,
                                const std::string& value, const std::string& path) {
    if (!isSectionName(section) || key.find('=') != std::string::npos ||
        !readsBackAsEntry(key + "=" + value))
        return fail(EINVAL);
    bool batched = false;
    bool existed = false;
    ProfileText* text = prepare(path, batched, existed);
    if (!text)
        return false;
    text->setKey(section, key, value);
    return store(path, batched);
}

void readProfile(const std::string& path, const std::function<void(const ProfileText*)>& read) {
    read(current(path));
}

int GetLastError() {
    return lastError;
}

std::string ErrorText(int code) {
    return code == kNotRegularFile ? "not a regular file" : std::system_category().message(code);
}

void ResetProfileCache() {
    cache().valid = false;
    cache().text = ProfileText();
}

ProfileReadScope::ProfileReadScope(const std::string& path) : path_(path) {
    if (ReadScope* s = readScopeFor(path))
        ++s->refs;
    else
        readScopes().push_back({path, 1, false});
}

ProfileReadScope::~ProfileReadScope() {
    auto& open = readScopes();
    for (auto it = open.begin(); it != open.end(); ++it) {
        if (it->path == path_) {
            if (--it->refs == 0)
                open.erase(it);
            return;
        }
    }
}

ProfileWriteBatch::ProfileWriteBatch(const std::string& path) : path_(path) {
    BatchState* b = batchFor(path);
    if (!b) {
        batches().push_back(std::make_unique<BatchState>());
        b = batches().back().get();
        b->path = path;
    }
    ++b->refs;
}

namespace {

// Lets go of one batch's hold on its path; the last one drops the held image.
void releaseBatch(const std::string& path) {
    auto& open = batches();
    for (auto it = open.begin(); it != open.end(); ++it) {
        if ((*it)->path == path) {
            if (--(*it)->refs == 0)
                open.erase(it);
            return;
        }
    }
}

} // namespace

ProfileWriteBatch::~ProfileWriteBatch() {
    if (open_)
        releaseBatch(path_); // what was not committed is dropped with it
}

// Once committed (or failed), the batch lets go at once, so later writes to the path
// reach the disk even while this object still lives.
bool ProfileWriteBatch::commit() {
    if (!open_)
        return true;
    open_ = false;
    BatchState* b = batchFor(path_);
    bool ok = true;
    if (b && b->dirty) {
        Identity id;
        if (replaceAtomically(path_, b->text.render(), id)) {
            // The image written is the file now: hand it to the cache.
            Cache& c = cache();
            c.text = std::move(b->text);
            c.id = id;
            c.takenAt = wallClockNow();
            c.path = path_;
            c.valid = true;
            b->text = ProfileText();
            b->prepared = false;
            b->dirty = false;
        } else {
            ok = fail(errno);
        }
    }
    releaseBatch(path_);
    return ok;
}

std::optional<FileIdentity> FileIdentityOf(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return fileIdentityOf(st);
}

bool OnlyOwnWritesBetween(const std::string& path, const FileIdentity& from,
                          const FileIdentity& to) {
    if (to == from)
        return true;
    const auto found = ownVersions().find(path);
    if (found == ownVersions().end() || found->second.empty() || !(found->second.back() == to))
        return false;
    const std::vector<FileIdentity>& chain = found->second;
    return std::find(chain.begin(), chain.end(), from) != chain.end();
}

} // namespace platform
