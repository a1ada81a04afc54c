// SPDX-License-Identifier: MIT
#include "Resources.h"

#include <QFile>
#include <QHash>
#include <QImageReader>

namespace platform {

namespace {

QByteArray readResource(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString resourcePath(const char* kind, const QString& name, const char* suffix) {
    return QStringLiteral(":/ticklane/%1/%2%3")
        .arg(QLatin1String(kind), name, QLatin1String(suffix));
}

} // namespace

// Read without guessing, Qt's own PNG reader serves at once; left to guess (even with the
// format named), Qt loads every image-format plugin it has (GIF, ICO, JPEG with libjpeg)
// to ask each, which costs start-up time and memory for nothing.
QPixmap loadPng(const QString& path) {
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImageReader(&reader);
}

QIcon loadIconResource(int id) {
    const QString path = resourcePath("icon", QString::number(id), ".png");
    return QFile::exists(path) ? QIcon(loadPng(path)) : QIcon();
}

QPixmap loadPictureResource(const QString& name) {
    return loadPng(resourcePath("picture", name, ".png"));
}

QString loadStringResource(int id) {
    // The table is small and read once; its lines are "number TAB text".
    static const QHash<int, QString> table = [] {
        QHash<int, QString> rows;
        const QString text =
            QString::fromUtf8(readResource(QStringLiteral(":/ticklane/strings.tsv")));
        for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const qsizetype tab = line.indexOf(QLatin1Char('\t'));
            if (tab > 0)
                rows.insert(line.left(tab).toInt(), line.mid(tab + 1));
        }
        return rows;
    }();
    return table.value(id);
}

QByteArray loadCustomResource(int id) {
    return readResource(resourcePath("custom", QString::number(id), ".txt"));
}

} // namespace platform
