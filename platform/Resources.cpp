// SPDX-License-Identifier: MIT
#include "Resources.h"

#include <QFile>
#include <QHash>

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

QIcon loadIconResource(int id) {
    const QString path = resourcePath("icon", QString::number(id), ".png");
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

QPixmap loadPictureResource(const QString& name) {
    return QPixmap(resourcePath("picture", name, ".png"));
}

QString loadStringResource(int id) {
    // The table is small and read once; its lines are "number TAB text".
    static const QHash<int, QString> table = [] {
        QHash<int, QString> rows;
        const QString text = QString::fromUtf8(readResource(QStringLiteral(":/ticklane/strings.tsv")));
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
