// SPDX-License-Identifier: MIT
#include "JobRowDelegate.h"

#include "JobListModel.h"
#include "ui/common/Contrast.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

#include <algorithm>

void JobRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    QStyleOptionViewItem row(option);
    initStyleOption(&row, index);
    const QString next = index.data(JobListModel::NextStartRole).toString();
    const QString result = index.data(JobListModel::ResultRole).toString();
    QStyle* style = row.widget ? row.widget->style() : QApplication::style();
    QRect textArea = style->subElementRect(QStyle::SE_ItemViewItemText, &row, row.widget);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, row.widget) + 1;
    textArea.adjust(margin, 0, -margin, 0);
    const QFontMetrics& metrics = row.fontMetrics;
    const int gap = metrics.averageCharWidth() * 2;
    const int nextWidth = next.isEmpty() ? 0 : metrics.horizontalAdvance(next);
    int room = std::max(0, textArea.width() - (next.isEmpty() ? 0 : nextWidth + gap));
    // The result gives way before the next start, and only once the description is
    // down to a few letters.
    int resultWidth = 0;
    QString resultShown = result;
    if (!result.isEmpty()) {
        const int nameLeast = std::min(metrics.horizontalAdvance(row.text),
                                       metrics.horizontalAdvance(QStringLiteral("Backup")));
        const int whole = metrics.horizontalAdvance(result);
        resultWidth = std::min(whole, std::max(0, room - gap - nameLeast));
        // Measured whole, it is drawn whole: eliding to its own width may cut it on a
        // fraction of a pixel.
        if (resultWidth < whole)
            resultShown = metrics.elidedText(result, Qt::ElideRight, resultWidth);
        room = std::max(0, room - resultWidth - gap);
    }
    row.text = metrics.elidedText(row.text, Qt::ElideRight, room);
    style->drawControl(QStyle::CE_ItemViewItem, &row, painter, row.widget);
    const bool selected = row.state & QStyle::State_Selected;
    const QColor ink =
        row.palette.color(QPalette::Normal, selected ? QPalette::HighlightedText : QPalette::Text);
    painter->save();
    painter->setFont(row.font);
    painter->setPen(ink);
    if (!next.isEmpty())
        painter->drawText(textArea, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, next);
    if (resultWidth > 0) {
        // Set apart from the description by a softer ink where that still reads on the
        // row's background; the palette's own ink where it would not (a dark theme, a
        // selected row).
        QColor soft = ink;
        soft.setAlphaF(0.7);
        const QColor background =
            row.palette.color(QPalette::Normal, selected ? QPalette::Highlight : QPalette::Base);
        painter->setPen(readableColour(soft, ink, background));
        const QRect resultArea(textArea.left() + metrics.horizontalAdvance(row.text) + gap,
                               textArea.top(), resultWidth + gap / 2, textArea.height());
        painter->drawText(resultArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          resultShown);
    }
    painter->restore();
}

QSize JobRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem row(option);
    initStyleOption(&row, index);
    row.features &= ~QStyleOptionViewItem::HasDecoration;
    row.icon = QIcon();
    const QStyle* style = row.widget ? row.widget->style() : QApplication::style();
    return {1,
            style->sizeFromContents(QStyle::CT_ItemViewItem, &row, QSize(), row.widget).height()};
}
