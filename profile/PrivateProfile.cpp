// SPDX-License-Identifier: MIT
#include "PrivateProfile.h"

#include "text/ProfileText.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace platform {
namespace {

thread_local int lastError = 0;

bool fail(int error) {
    lastError = error;
    return false;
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

void recordOwnWrite(const std::string& path, const Replaced& replaced) {
    std::vector<FileIdentity>& chain = ownVersions()[path];
    const FileIdentity from = replaced.before.value_or(FileIdentity{});
    if (!replaced.before || chain.empty() || !(chain.back() == from))
        chain = {from};
    chain.push_back(replaced.after);
    if (chain.size() > kOwnVersionsKept)
        chain.erase(chain.begin());
}

bool matches(const struct stat& st, const FileIdentity& id) {
    return st.st_dev == id.device && st.st_ino == id.inode && st.st_size == id.size &&
           st.st_mtim.tv_sec == id.mtimeSeconds && st.st_mtim.tv_nsec == id.mtimeNanoseconds;
}

// The parsed image of a file read or written. Loading a file of N sections asks for every
// section by name, so without it the file would be read and parsed N times.
struct Cache {
    bool valid = false;
    std::string path; // as the caller spelled it
    FileIdentity id;
    timespec takenAt{}; // when the image's bytes were read or written
    ProfileText text;
};

// Whether an image whose file still shows the same identity may be trusted. File times
// are coarse (a few milliseconds on many kernels, seconds on some file systems), so a
// same-size rewrite by another program soon after the image was taken can keep the old
// time; only a file last changed clearly before that moment is known to be unchanged.
bool settled(const Cache& c) {
    constexpr time_t kMarginSeconds = 2;
    const time_t limit = c.takenAt.tv_sec - kMarginSeconds;
    return c.id.mtimeSeconds < limit ||
           (c.id.mtimeSeconds == limit && c.id.mtimeNanoseconds < c.takenAt.tv_nsec);
}

// The images of the files used last, most recent first. A tick writes the task file's
// flag, reads the settings for the log entry and writes the day's log: each keeps its own
// image, so none of them makes the next read the others again.
constexpr std::size_t kImagesKept = 3;

std::vector<std::unique_ptr<Cache>>& images() {
    static std::vector<std::unique_ptr<Cache>> kept;
    return kept;
}

// The image kept for path, made the most recent; a new, invalid one (in place of the one
// used longest ago when all are taken) when none is.
Cache& cache(const std::string& path) {
    auto& kept = images();
    auto found =
        std::find_if(kept.begin(), kept.end(), [&path](const auto& c) { return c->path == path; });
    if (found == kept.end()) {
        if (kept.size() < kImagesKept) {
            kept.push_back(std::make_unique<Cache>());
        } else {
            kept.back()->valid = false;
            kept.back()->text = ProfileText();
        }
        found = kept.end() - 1;
        (*found)->path = path;
    }
    std::rotate(kept.begin(), found, found + 1);
    return *kept.front();
}

// The held image of a path while batches for it are open.
struct BatchState {
    std::string path;
    int refs = 0;
    bool prepared = false; // text holds the file's image
    bool dirty = false;    // a write changed text since it was prepared or committed
    MissingFile missing = MissingFile::Create; // Fail once any batch of the path says so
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

// Brings the image of path up to date with the file. On Failed, errno tells why. Reads
// inside a read scope trust the image checked at the scope's first read; a write always
// checks, since writing over a change it did not see would lose that change.
FileRead loadCached(const std::string& path, bool forWrite = false) {
    Cache& c = cache(path);
    ReadScope* scope = readScopeFor(path);
    if (scope && scope->checked && !forWrite && c.valid)
        return FileRead::Ok;
    if (scope)
        scope->checked = false;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        const int error = errno;
        if (error != ENOENT)
            return FileRead::Failed;
        RemoveStaleTemporaries(path); // a killed first write of the file leaves one
        errno = error;
        return FileRead::Missing;
    }
    if (c.valid && matches(st, c.id) && settled(c)) {
        if (scope)
            scope->checked = true;
        return FileRead::Ok;
    }
    c.valid = false;
    RemoveStaleTemporaries(path);
    std::string bytes;
    FileIdentity id;
    timespec takenAt{};
    const FileRead result = ReadRegularFile(path, bytes, id, takenAt);
    if (result != FileRead::Ok)
        return result;
    c.text = ProfileText::parse(std::move(bytes));
    c.id = id;
    c.takenAt = takenAt;
    c.valid = true;
    if (scope)
        scope->checked = true;
    return FileRead::Ok;
}

// The image reads of path see: a batch's held image, else the file's; nullptr when the
// file is missing (lastError 0) or cannot be read (lastError tells why).
const ProfileText* current(const std::string& path) {
    lastError = 0;
    if (BatchState* b = batchFor(path); b && b->prepared)
        return &b->text;
    switch (loadCached(path)) {
    case FileRead::Ok:
        return &cache(path).text;
    case FileRead::Missing:
        return nullptr;
    case FileRead::Failed:
        break;
    }
    lastError = errno;
    return nullptr;
}

// Replaces the file with text and keeps text as the file's image; false with errno set,
// text then left as it was.
bool replaceWith(const std::string& path, ProfileText&& text, MissingFile missing) {
    Replaced replaced;
    if (!ReplaceFile(path, text.render(), missing, replaced))
        return false;
    recordOwnWrite(path, replaced);
    Cache& c = cache(path);
    c.text = std::move(text);
    c.id = replaced.after;
    c.takenAt = WallClockNow();
    c.valid = true;
    return true;
}

// The image a write works on. Inside a batch: the held image, prepared on first use.
// Otherwise: the cached image of the file, or a fresh one for a missing file. Returns
// nullptr with lastError set when the file cannot be read (writing then would lose it),
// or is missing and must not be created (ENOENT).
ProfileText* prepare(const std::string& path, MissingFile missing, bool& batched) {
    BatchState* b = batchFor(path);
    batched = b != nullptr;
    if (b && b->prepared)
        return &b->text;
    const FileRead load = loadCached(path, true);
    if (load == FileRead::Failed) {
        fail(errno);
        return nullptr;
    }
    Cache& c = cache(path);
    const bool existed = load == FileRead::Ok;
    if (!existed) {
        if (missing == MissingFile::Fail || (b && b->missing == MissingFile::Fail)) {
            fail(ENOENT);
            return nullptr;
        }
        c.valid = false;
        c.text = ProfileText();
    }
    if (!b)
        return &c.text;
    // A file that may not be written, or a missing one without its folder, fails now, as
    // an unbatched write would.
    if (const int refusal = ReplaceRefusal(path, existed); refusal != 0) {
        fail(refusal);
        return nullptr;
    }
    b->text = std::move(c.text);
    c.valid = false;
    b->prepared = true;
    return &b->text;
}

// Writes the changed image of an unbatched write; keeps the image in step with the disk.
bool store(const std::string& path, MissingFile missing, bool batched) {
    if (batched) {
        batchFor(path)->dirty = true;
        return true;
    }
    Cache& c = cache(path);
    Replaced replaced;
    if (!ReplaceFile(path, c.text.render(), missing, replaced)) {
        c.valid = false; // memory holds a change the disk does not
        return fail(errno);
    }
    recordOwnWrite(path, replaced);
    c.id = replaced.after;
    c.takenAt = WallClockNow();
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
    return WritePrivateProfileSectionA(section, block, path, MissingFile::Create);
}

bool WritePrivateProfileSectionA(const std::string& section, const char* block,
                                 const std::string& path, MissingFile missing) {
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
    ProfileText* text = prepare(path, missing, batched);
    if (!text)
        return false;
    if (!block) {
        // Removing a section that is not there changes nothing, so nothing is written.
        if (!text->removeSection(section))
            return true;
    } else {
        text->replaceSection(section, lines);
    }
    return store(path, missing, batched);
}

bool WritePrivateProfileStringA(const std::string& section, const std::string& key,
                                const std::string& value, const std::string& path) {
    return WritePrivateProfileStringA(section, key, value, path, MissingFile::Create);
}

bool WritePrivateProfileStringA(const std::string& section, const std::string& key,
                                const std::string& value, const std::string& path,
                                MissingFile missing) {
    if (!isSectionName(section) || key.find('=') != std::string::npos ||
        !readsBackAsEntry(key + "=" + value))
        return fail(EINVAL);
    bool batched = false;
    ProfileText* text = prepare(path, missing, batched);
    if (!text)
        return false;
    text->setKey(section, key, value);
    return store(path, missing, batched);
}

void readProfile(const std::string& path, const std::function<void(const ProfileText*)>& read) {
    read(current(path));
}

int GetLastError() {
    return lastError;
}

void ResetProfileCache() {
    images().clear();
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

ProfileWriteBatch::ProfileWriteBatch(const std::string& path)
    : ProfileWriteBatch(path, MissingFile::Create) {}

ProfileWriteBatch::ProfileWriteBatch(const std::string& path, MissingFile missing) : path_(path) {
    BatchState* b = batchFor(path);
    if (!b) {
        batches().push_back(std::make_unique<BatchState>());
        b = batches().back().get();
        b->path = path;
    }
    if (missing == MissingFile::Fail)
        b->missing = MissingFile::Fail;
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
        // The image written is the file now: it becomes the file's kept image.
        if (replaceWith(path_, std::move(b->text), b->missing)) {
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
