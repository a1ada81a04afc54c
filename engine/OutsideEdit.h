// SPDX-License-Identifier: MIT
#pragma once

#include "profile/PrivateProfile.h"

#include <optional>
#include <string>

// What a change of the task file, seen by the watch, asks of the program.
struct TaskFileChange {
    enum Step {
        Wait, // the editor is open and works on the jobs in memory: look again once it closes
        Keep, // only our own writes since, or a file still gone: memory holds it already
        Load, // another program changed it, or it went: load it quietly
    } step;
    // The file as it stands now, nullopt when it is gone: what Keep and Load remember.
    std::optional<platform::FileIdentity> seen;
};

// Decides about a change of the task file at path. known is the file as the program last
// loaded it or its own writes left it, nullopt while it is gone; an open editor holds the
// change back. Looks only at the file's identity; never fails.
TaskFileChange TaskFileChangeOf(const std::string& path,
                                const std::optional<platform::FileIdentity>& known,
                                bool editorOpen);

// Loads the task file quietly (LoadTaskFileQuietly): gTaskFile and the job list stay as
// they were unless it loads. Returns what to tell the user: empty when it loaded, and when
// it holds no job while memory holds none either; else why it did not load.
std::string LoadTaskFileChange();
