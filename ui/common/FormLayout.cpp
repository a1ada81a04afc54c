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

double fittingScale(const QFont& font, std::span<const TextFit> texts) {
    const QFontMetricsF metrics(font);
    double scale = fontScale(font);
    for (const TextFit& fit : texts) {
        const double pixels =
            metrics.horizontalAdvance(QString::fromLatin1(fit.text)) + fit.padding;
        // Rounding in twipsToPixels may lose half a pixel: ask for one more.
        scale = std::max(scale, (pixels + 1) * 15.0 / fit.width);
    }
    return scale;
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
