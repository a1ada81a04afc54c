// SPDX-License-Identifier: MIT
#include "FileWatcher.h"

#include <QFileInfo>

namespace platform {

FileWatcher::FileWatcher(const std::string& path, int settleMs, QObject* parent)
    : QObject(parent), path_(QString::fromStdString(path)) {
    settle_.setSingleShot(true);
    settle_.setInterval(settleMs);
    connect(&settle_, &QTimer::timeout, this, [this] {
        // The watch may still sit on a replaced file that something holds open: arm it
        // on the file the path names now.
        if (watcher_.files().contains(path_))
            watcher_.removePath(path_);
        rearm();
        emit changed();
    });
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &FileWatcher::noticed);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &FileWatcher::noticed);
    // The folder tells of a file renamed over ours, removed or made anew; the file's own
    // watch tells of a write in place, which a folder's watch does not report.
    const QString folder = QFileInfo(path_).absolutePath();
    if (QFileInfo(folder).isDir())
        watcher_.addPath(folder);
    rearm();
}

void FileWatcher::noticed() {
    rearm();
    settle_.start(); // a later event in the burst moves the end further out
}

// A replaced or removed file drops out of the watch; its successor must be added anew.
void FileWatcher::rearm() {
    if (!watcher_.files().contains(path_) && QFileInfo::exists(path_))
        watcher_.addPath(path_);
}

} // namespace platform
