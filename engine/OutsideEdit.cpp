// SPDX-License-Identifier: MIT
#include "OutsideEdit.h"

#include "modmain.h"

TaskFileChange TaskFileChangeOf(const std::string& path,
                                const std::optional<platform::FileIdentity>& known,
                                bool editorOpen) {
    if (editorOpen)
        return {TaskFileChange::Wait, known};
    const auto now = platform::FileIdentityOf(path);
    // A file gone and made anew by a flag write of ours holds no more than memory does.
    if (now && platform::OnlyOwnWritesBetween(path, known.value_or(platform::FileIdentity{}), *now))
        return {TaskFileChange::Keep, now};
    if (!now && !known)
        return {TaskFileChange::Keep, now}; // still gone, and said so
    return {TaskFileChange::Load, now};
}

std::string LoadTaskFileChange() {
    const QuietLoad load = LoadTaskFileQuietly();
    // A file without jobs in place of none held is just what memory holds: nothing to say.
    const bool noneHeld = !gTaskFile || gTaskFile->Count() < 1;
    return load.noJobs && noneHeld ? std::string() : load.reason;
}
