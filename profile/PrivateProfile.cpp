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
           st.st_mtim.tv_sec == id.mtimeSeconds && st.st_mtim.tv_nsec == id.mtimeNanoseconds &&
           st.st_ctim.tv_sec == id.ctimeSeconds && st.st_ctim.tv_nsec == id.ctimeNanoseconds;
}

// Per path as written, the first version of the file this process read or wrote
// (FileIdentity{} for none there): a version other than it was made since, by us or not.
std::map<std::string, FileIdentity>& firstSeen() {
    static std::map<std::string, FileIdentity> seen;
    return seen;
}

void seen(const std::string& path, const FileIdentity& id) {
    firstSeen().try_emplace(path, id);
}

// Whether the version id of the file at path is one another program made since this one
// first saw the file, so lately that its writer may still be under way.
// A change of mode, owner or links alone (the change time) leaves the text whole.
bool sameText(FileIdentity a, const FileIdentity& b) {
    a.ctimeSeconds = b.ctimeSeconds;
    a.ctimeNanoseconds = b.ctimeNanoseconds;
    return a == b;
}

bool changedLately(const std::string& path, const FileIdentity& id) {
    if (!ModifiedWithin(id, kOutsideWriteSeconds))
        return false;
    const auto first = firstSeen().find(path);
    if (first == firstSeen().end() || sameText(first->second, id))
        return false;
    const auto own = ownVersions().find(path);
    return own == ownVersions().end() || own->second.empty() || !sameText(own->second.back(), id);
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

// A bigger image is let go after a whole-file read (readProfile: its caller keeps what it
// takes), a write or a read scope. A file of many jobs is held by its model already, and
// the image would hold its bytes once more all day; reading it again costs a write little,
// since writes within two seconds of the image read it again anyway (settled), and those
// are the bursts a tick makes. Reads of one section keep it: they come in runs.
constexpr std::size_t kKeptImageBytes = 64 * 1024;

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

// What a write does to a file's image. `again` is set when it is made once more, to a
// version another program put in place while the first was written.
enum class Applied {
    Changed,
    Unchanged, // nothing to write
    Gone,      // applied again, it would make a section the other program removed
};
using Change = std::function<Applied(ProfileText& text, bool again)>;

// The held image of a path while batches for it are open.
struct BatchState {
    std::string path;
    int refs = 0;
    bool prepared = false; // text holds the file's image
    bool dirty = false;    // a write changed text since it was prepared or committed
    MissingFile missing = MissingFile::Create; // Fail once any batch of the path says so
    ProfileText text;
    FileIdentity read; // the version text was prepared from
    // The sections the writes changed, in order (repeats and all): a newer version put in
    // place meanwhile gets each of them as text holds it, or without it.
    std::vector<std::string> changed;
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
        seen(path, FileIdentity{});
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
    seen(path, id);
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

// Lets go of the image of path when it is too big to keep (kKeptImageBytes) and no read
// scope still counts on it.
void releaseIfBig(const std::string& path) {
    if (readScopeFor(path))
        return;
    for (const auto& c : images()) {
        if (c->path == path && c->text.heldBytes() > kKeptImageBytes) {
            c->valid = false;
            c->text = ProfileText();
        }
    }
}

// Keeps text, just written over the version `replaced` names, as the file's image.
void wrote(const std::string& path, ProfileText&& text, const Replaced& replaced) {
    recordOwnWrite(path, replaced);
    seen(path, replaced.before.value_or(FileIdentity{}));
    Cache& c = cache(path);
    c.text = std::move(text);
    c.id = replaced.after;
    c.takenAt = WallClockNow();
    c.valid = true;
}

// Brings the image of path up to date for a write: read receives the version it shows
// (FileIdentity{} for a missing file, whose image is then empty). False with lastError set
// when the file cannot be read (writing then would lose it), is missing and must not be
// created (ENOENT), or was changed by another program so lately that it may be half
// written (EAGAIN).
bool prepare(const std::string& path, MissingFile missing, FileIdentity& read) {
    const FileRead load = loadCached(path, true);
    if (load == FileRead::Failed)
        return fail(errno);
    Cache& c = cache(path);
    if (load == FileRead::Missing) {
        if (missing == MissingFile::Fail)
            return fail(ENOENT);
        c.valid = false;
        c.text = ProfileText();
        read = FileIdentity{};
        return true;
    }
    if (changedLately(path, c.id)) {
        // A file that may not be written at all says so first: that lasts.
        const int refusal = ReplaceRefusal(path, true);
        return fail(refusal != 0 ? refusal : EAGAIN);
    }
    read = c.id;
    return true;
}

// Makes the changes to the file as it is and replaces it, over the very version read only.
// When another program put a new version in place meanwhile, the changes are made once
// more to that version as it now is; a version that does not read, that was changed too
// lately, or in which the changes would remake a section it removed, is left as it is.
// False with lastError set on failure (ESTALE when the file changed under both tries).
bool writeChanges(const std::string& path, MissingFile missing, const std::vector<Change>& changes,
                  bool onlyAgain = false) {
    for (const bool again : {false, true}) {
        if (onlyAgain && !again)
            continue;
        FileIdentity read;
        if (!prepare(path, missing, read))
            return false;
        ProfileText& text = cache(path).text;
        bool changed = false;
        for (const Change& change : changes) {
            const Applied applied = change(text, again);
            if (applied == Applied::Gone) {
                cache(path).valid = false;
                return fail(ESTALE);
            }
            changed = changed || applied == Applied::Changed;
        }
        if (!changed)
            return true;
        Replaced replaced;
        ProfileText written = std::move(text);
        cache(path).valid = false; // memory holds a change the disk does not, until written
        if (ReplaceFileRead(path, written.render(), missing, read, replaced)) {
            wrote(path, std::move(written), replaced);
            return true;
        }
        if (errno != ESTALE)
            return fail(errno);
    }
    return fail(ESTALE);
}

// One write: into the held image while a batch for path is open, else to the file. The
// first write in a batch prepares the image as an unbatched write would, and fails as it
// would; a file that may not be written, or a missing one without its folder, fails then too.
bool write(const std::string& path, MissingFile missing, std::string_view section,
           const Change& change) {
    BatchState* b = batchFor(path);
    if (!b) {
        const bool ok = writeChanges(path, missing, {change});
        releaseIfBig(path);
        return ok;
    }
    if (!b->prepared) {
        const MissingFile batchMissing = b->missing == MissingFile::Fail ? b->missing : missing;
        if (!prepare(path, batchMissing, b->read))
            return false;
        const bool existed = !(b->read == FileIdentity{});
        if (const int refusal = ReplaceRefusal(path, existed); refusal != 0)
            return fail(refusal);
        Cache& c = cache(path);
        b->text = std::move(c.text);
        c.valid = false;
        b->prepared = true;
    }
    if (change(b->text, false) == Applied::Changed) {
        b->changed.emplace_back(section);
        b->dirty = true;
    }
    return true;
}

// The batch's changed sections, as its held image has them, made to another version.
Applied replayBatch(const BatchState& b, ProfileText& text) {
    std::string block;
    std::vector<std::string_view> lines;
    for (const std::string& section : b.changed) {
        block.clear();
        if (!b.text.sectionLines(section, block)) {
            text.removeSection(section);
            continue;
        }
        lines.clear();
        for (std::size_t at = 0; at < block.size();) {
            const std::size_t end = block.find('\0', at);
            lines.emplace_back(block.data() + at, end - at);
            at = end + 1;
        }
        text.replaceSection(section, lines);
    }
    return Applied::Changed;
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
    if (!block) {
        // Removing a section that is not there changes nothing, so nothing is written.
        return write(path, missing, section, [&section](ProfileText& text, bool) {
            return text.removeSection(section) ? Applied::Changed : Applied::Unchanged;
        });
    }
    return write(path, missing, section, [&](ProfileText& text, bool) {
        text.replaceSection(section, lines);
        return Applied::Changed;
    });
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
    return write(path, missing, section, [&](ProfileText& text, bool again) {
        // A job another program removed meanwhile is not made again for its one key.
        if (again && !text.hasSection(section))
            return Applied::Gone;
        text.setKey(section, key, value);
        return Applied::Changed;
    });
}

void readProfile(const std::string& path, const std::function<void(const ProfileText*)>& read) {
    read(current(path));
    releaseIfBig(path);
}

int GetLastError() {
    return lastError;
}

void ResetProfileCache() {
    images().clear();
    firstSeen().clear();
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
            if (--it->refs == 0) {
                open.erase(it);
                releaseIfBig(path_);
            }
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
        // The image written is the file now: it becomes the file's kept image. Another
        // program's version put in place meanwhile gets the batch's writes made again.
        Replaced replaced;
        if (ReplaceFileRead(path_, b->text.render(), b->missing, b->read, replaced)) {
            wrote(path_, std::move(b->text), replaced);
        } else if (errno != ESTALE) {
            ok = fail(errno);
        } else {
            ok = writeChanges(path_, b->missing,
                              {[b](ProfileText& text, bool) { return replayBatch(*b, text); }},
                              true);
        }
        if (ok) {
            b->text = ProfileText();
            b->prepared = false;
            b->dirty = false;
            b->changed.clear();
        }
    }
    releaseBatch(path_);
    releaseIfBig(path_);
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
