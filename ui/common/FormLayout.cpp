// SPDX-License-Identifier: MIT
#include "FormLayout.h"

#include <QFont>
#include <QFontMetricsF>
#include <QWidget>

#include <algorithm>
#include <cmath>

int twipsToPixels(int twips, double scale) {
    return static_cast<int>(std::lround(twips / 15.0 * scale));
}

double fontScale(const QFont& font) {
    QFont designFont(font);
    designFont.setPointSizeF(8.0);
    const double designHeight = QFontMetricsF(designFont).height();
    if (designHeight <= 0)
        return 1.0;
    return std::max(1.0, QFontMetricsF(font).height() / designHeight);
}

void placeForm(QWidget* form, std::span<const FormRow> rows, int clientWidth, int clientHeight,
               double scale) {
    for (const FormRow& row : rows) {
        auto* control = form->findChild<QWidget*>(QString::fromLatin1(row.name));
        Q_ASSERT_X(control, "placeForm", row.name);
        if (!control)
            continue;
        Q_ASSERT_X(control->parentWidget() == form
                       ? qstrcmp(row.container, "window") == 0
                       : control->parentWidget()->objectName() == QLatin1String(row.container),
                   "placeForm", row.name);
        control->setGeometry(twipsToPixels(row.left, scale), twipsToPixels(row.top, scale),
                             twipsToPixels(row.width, scale), twipsToPixels(row.height, scale));
    }
    form->setFixedSize(twipsToPixels(clientWidth, scale), twipsToPixels(clientHeight, scale));
}
