// SPDX-License-Identifier: MIT
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include <string>

namespace platform {

// Tells when a file may have changed, once a burst of changes has settled: a write in
// place, a new file renamed over it (as careful saves and our own writes do), its removal
// or its coming back. Watches the file and its folder, and arms the file's watch again
// whenever the file was replaced. While nothing changes no timer runs, so it never wakes
// the program.
class FileWatcher final : public QObject {
    Q_OBJECT
public:
    // Watches path from now on; settleMs is how long the file must stay quiet before
    // changed() comes, so that a save made of several steps is told once.
    FileWatcher(const std::string& path, int settleMs, QObject* parent = nullptr);

signals:
    // Something happened to the file or in its folder; compare the file to what you
    // know of it to learn whether it really changed.
    void changed();

private:
    void noticed();
    void rearm();

    QString path_;
    QFileSystemWatcher watcher_;
    QTimer settle_;
};

} // namespace platform
