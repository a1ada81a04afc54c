// SPDX-License-Identifier: MIT
#pragma once

#include "platform/FileService.h"

#include <cstdint>
#include <functional>
#include <string>

// The four profile-file operations. Files are 8-bit text; names, keys and values
// pass through as bytes. Section names and keys match ASCII case-insensitively.
// Every write replaces the file atomically and keeps each line it does not own
// byte for byte (comments, blank lines, spacing, line ends, a byte-order mark).
// The design names them platform services, so they keep that namespace; the file system
// work below them is platform/FileService.
namespace platform {

class ProfileText;

// Fills buffer with every section name in file order, each followed by a NUL, the
// list ended by one more NUL. Returns the characters copied without that final NUL;
// 0 when the file is missing or has no section; size - 2 when the names do not fit.
// GetLastError() then tells whether the file could be read: 0, or why not (EACCES,
// EISDIR, ...), in which case the result is 0.
std::uint32_t GetPrivateProfileSectionNamesA(char* buffer, std::uint32_t size,
                                             const std::string& path);

// Fills buffer with the lines of the first section of that name, each "key=value" as
// stored and followed by a NUL, the block ended by one more NUL. Returns the characters
// copied without that final NUL; 0 when the file or section is missing or the section
// has no lines; size - 2 when the lines do not fit. GetLastError() as for the names.
std::uint32_t GetPrivateProfileSectionA(const std::string& section, char* buffer,
                                        std::uint32_t size, const std::string& path);

// Replaces every line of the section with the block's NUL-separated lines (a single NUL:
// header only); block nullptr removes the section. A missing section is appended, a
// missing file created. A rewrite keeps the file's links, owner, group, mode and extended
// attributes (ACLs among them): it replaces the file by a rename when the new file can be
// given all of them, and otherwise (more than one hard link; an owner, group or attribute
// the writer cannot give) rewrites it in place, with a copy of the old bytes beside it
// until the new ones are on disk. Returns false on failure, with GetLastError() telling
// why: EACCES for a file that its owner may not write (mode 0444) or that we may not
// write, although the folder would let a rename replace it. A folder that cannot be
// written fails too.
bool WritePrivateProfileSectionA(const std::string& section, const char* block,
                                 const std::string& path);

// Sets one key: its line is replaced in place, or "key=value" is appended at the end
// of the section. A missing section is appended, a missing file created. Returns false
// on failure, with GetLastError() telling why.
bool WritePrivateProfileStringA(const std::string& section, const std::string& key,
                                const std::string& value, const std::string& path);

// The two writes above, with the choice of what a missing file means. With Fail, no file
// is ever made: the existing file is opened and replaced only while it is still there, and a
// link whose target is missing fails with ENOENT too.
bool WritePrivateProfileSectionA(const std::string& section, const char* block,
                                 const std::string& path, MissingFile missing);
bool WritePrivateProfileStringA(const std::string& section, const std::string& key,
                                const std::string& value, const std::string& path,
                                MissingFile missing);

// The system error code (errno) of this thread's last read (0 when it could read or the
// file is missing) or last failed write; EINVAL for a
// name, key, value or line that holds a NUL, CR or LF or would not read back as written
// (an empty section name, a key with "=", an entry line that is blank or starts with "["
// or ";"); kNotRegularFile for a path that names neither a regular file nor a folder.
int GetLastError();

// Calls read once with the parsed image of the file as the reads above see it, or with
// nullptr when the file is missing (GetLastError() 0) or cannot be read (GetLastError()
// tells why). The image and every view into it are valid until read returns; read must
// not call the operations meanwhile. Lets a load take every section in one pass over the
// file's bytes instead of asking for each section by name and copying it out.
void readProfile(const std::string& path, const std::function<void(const ProfileText*)>& read);

// Drops the parsed images kept of the files used last (the task file, the settings file, the day's
// log), so that the next operation reads the disk again. The image is checked against the file's
// identity, size and modification time on every call, and not trusted at all while that time is
// within two seconds of the moment the image was taken (a coarse file clock cannot tell a change in
// that window), so this is needed only to measure a cold load. It also forgets which version
// of each file this process saw first, as a new start of the program would.
//
// Writes leave no temporary file behind, and remove those of earlier writes that were
// killed before they finished ("." name ".ticklane-" and six letters or digits, over a
// minute old) whenever the file is written or read from disk; no other file is touched,
// but for a copy of old bytes that holds just what the file holds (see
// InterruptedWriteCopiesOf).
void ResetProfileCache();

// While one is open for a path, the file is checked against the kept image at the first
// read only, and later reads of that path use that image: a load that asks for every
// section of a file checks it once instead of once per section. Writes are unaffected.
class ProfileReadScope {
public:
    explicit ProfileReadScope(const std::string& path);
    ~ProfileReadScope();
    ProfileReadScope(const ProfileReadScope&) = delete;
    ProfileReadScope& operator=(const ProfileReadScope&) = delete;

private:
    std::string path_;
};

// While a batch for a path is open, writes to that path change only the held image of
// the file and reads of it see that image; commit() replaces the file once. Lets a
// whole-file save cost one write instead of one per section. The first write in a batch
// reads the file (or, for a missing file, checks that its folder exists) and fails as an
// unbatched write would when it cannot. The path must be spelled as in the writes. A
// second batch opened for a path already in a batch shares the held image.
class ProfileWriteBatch {
public:
    explicit ProfileWriteBatch(const std::string& path);
    // The same, failing the first write and the commit with ENOENT rather than creating
    // the file when it is not there.
    ProfileWriteBatch(const std::string& path, MissingFile missing);
    ~ProfileWriteBatch(); // discards what was not committed
    ProfileWriteBatch(const ProfileWriteBatch&) = delete;
    ProfileWriteBatch& operator=(const ProfileWriteBatch&) = delete;

    // Replaces the file with the held image (nothing is written when no write changed
    // it); returns false on failure, with GetLastError(), leaving the file as it was.
    bool commit();

private:
    std::string path_;
    bool open_ = true;
};

// True when `to` is the version `from` names, or the version that this program's own
// writes to path (spelled as in the writes) made of the file starting from `from`; false
// when another program changed it anywhere on the way. A `from` of FileIdentity{} stands
// for no file at all. A change that keeps the file's
// inode, size and modification time (a same-size rewrite in place within one tick of a
// coarse file clock) cannot be told from no change.
bool OnlyOwnWritesBetween(const std::string& path, const FileIdentity& from,
                          const FileIdentity& to);

} // namespace platform
