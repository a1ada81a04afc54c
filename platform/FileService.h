// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The file system as the profile operations need it: a regular file read whole with its
// identity, a file replaced keeping what it is, and the leftovers of writes that were cut
// off. Paths are the caller's spelling; links are followed. Failures leave errno set.
namespace platform {

// What tells one version of a file from another without reading it.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t mtimeSeconds = 0;
    std::int64_t mtimeNanoseconds = 0;
    // The inode's change time: a rewrite that puts size and modification time back still
    // moves it.
    std::int64_t ctimeSeconds = 0;
    std::int64_t ctimeNanoseconds = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file at path now, links followed; nullopt when it cannot be had
// (missing, or a folder on the way that may not be searched).
std::optional<FileIdentity> FileIdentityOf(const std::string& path);

// What a write does when the file it names is not there.
enum class MissingFile {
    Create, // make it (the run log's new file of the day)
    Fail,   // write nothing and fail with ENOENT (the task file, the settings file)
};

// The error code for a path that names neither a regular file nor a folder (a FIFO, a
// device, a socket), which is not read: the system has no error code of its own for it.
// The first number above the kernel's error codes.
inline constexpr int kNotRegularFile = 4096;

// The text for an error code: "not a regular file" for kNotRegularFile, else the system's
// own text for the code.
std::string ErrorText(int code);

// The wall clock now, as file times are kept.
timespec WallClockNow();

enum class FileRead { Ok, Missing, Failed };

// Reads the regular file at path whole into bytes; id receives its identity as it was
// before the read and takenAt the moment just before it, so that a change during the read
// shows next time. Missing for a file that is not there; Failed, with errno (EISDIR,
// kNotRegularFile, ...), for one that cannot be read. Never blocks on a FIFO.
FileRead ReadRegularFile(const std::string& path, std::string& bytes, FileIdentity& id,
                         timespec& takenAt);

// Calls observer with the path of every whole read ReadRegularFile makes; nullptr stops.
// A seam for counting reads in tests.
void SetFileReadObserver(std::function<void(const std::string& path)> observer);

// The file versions one replacement went between: before is empty for a file it created.
struct Replaced {
    std::optional<FileIdentity> before;
    FileIdentity after;
};

// Replaces the file at path (links followed) with bytes, keeping its links, owner, group,
// mode and extended attributes: by a rename of a complete, synced temporary beside it when
// that can be given all of them, else by a rewrite in place with a synced copy of the old
// bytes beside it until the new ones are on disk. A missing file is created as the umask
// allows, unless missing says Fail (ENOENT then, and with Fail a file gone meanwhile is
// never made again). False with errno set on failure (EACCES for a file its owner may not
// write or we may not write), leaving the file as it was.
bool ReplaceFile(const std::string& path, const std::string& bytes, MissingFile missing,
                 Replaced& replaced);

// The same, but only over the version `read` that the bytes were made from (FileIdentity{}
// for no file at all), so that a change another program made meanwhile is never lost. Fails
// with ESTALE, leaving the file as another program left it, when the file at path is no
// longer that version before the write or just before the new file is put in its place, or
// when the file the exchange took out turns out to be another one (it is put back).
bool ReplaceFileRead(const std::string& path, const std::string& bytes, MissingFile missing,
                     const FileIdentity& read, Replaced& replaced);

// Whether the file version id was last modified less than `seconds` before now (or in the
// future): a writer may still be under way.
bool ModifiedWithin(const FileIdentity& id, int seconds);

// A writer that truncates a file and writes it in parts may not be done: a version another
// program made within this many seconds is not written over.
inline constexpr int kOutsideWriteSeconds = 2;

// Calls hook with the path of the file a replacement changes once the new bytes are synced
// and just before they are put in its place; nullptr stops. A seam for tests, which act as
// another program at that very moment.
void SetBeforeExchangeHook(std::function<void(const std::string& target)> hook);

// 0 when a replacement of the file at path could go ahead as far as can be told without
// writing: for an existing file, that it may be replaced; for a missing one, that its
// folder is there. Else the error code a replacement would fail with.
int ReplaceRefusal(const std::string& path, bool exists);

// Removes what writes to the file at path left when they were killed: temporaries over a
// minute old, and copies of old bytes as old that hold just what the file holds.
void RemoveStaleTemporaries(const std::string& path);

// The copies of the old text that rewrites in place of this file left because they were
// interrupted (".", the file's name, ".ticklane-old-" and six letters or digits, beside the
// file the path names, links followed), oldest first. Such a copy may hold the only whole
// text: it is never removed, except by a read or write that finds it over a minute old and
// holding exactly the bytes the file holds.
std::vector<std::string> InterruptedWriteCopiesOf(const std::string& path);

} // namespace platform
