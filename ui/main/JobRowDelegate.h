// SPDX-License-Identifier: MIT
#pragma once

#include <QStyledItemDelegate>

// Paints a job row as usual, with the job's next start right-aligned at its end; the
// description gives way (elided) before the next start does.
class JobRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // As wide as the list and no wider: a long description is elided, never scrolled, so
    // the next start always stays in sight. As tall as a row without a failure mark, so
    // that a mark moves no other job out of sight.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
