// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace platform {

// A PNG file or resource read as PNG alone, never asking the image-format plugins (every
// picture of the program is a PNG); null when it cannot be read so.
QPixmap loadPng(const QString& path);

// The program's resources by number, as the windows ask for them. Each returns an
// empty (null) value when the program has no such resource.

// Icon resource: 101 the main window and tray, 102 the About box, 103 the link pointer,
// 104 the tray while the timer is stopped.
QIcon loadIconResource(int id);
// A picture stored with a window, by name ("folder" for the folder button).
QPixmap loadPictureResource(const QString& name);
// String resource: 100 to 106 are the weekday names, Monday first.
QString loadStringResource(int id);
// Custom resource as bytes: 101 is the read-me.
QByteArray loadCustomResource(int id);

} // namespace platform
