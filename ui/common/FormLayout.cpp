// SPDX-License-Identifier: MIT
#include "FormLayout.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QFont>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <cmath>

int twipsToPixels(int twips, double scale) {
    return static_cast<int>(std::lround(twips / 15.0 * scale));
}

double fontScale(const QFont& font) {
    // The forms were drawn for an 8-point font at 96 dpi; a higher font dpi enlarges the
    // font but not the pixels, so it counts as a larger font.
    QFont designFont(font);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    designFont.setPointSizeF(8.0 * 96.0 / dpi);
    const double designHeight = QFontMetricsF(designFont).height();
    if (designHeight <= 0)
        return 1.0;
    return std::max(1.0, QFontMetricsF(font).height() / designHeight);
}

namespace {

// The room a control's caption needs in pixels; an empty size for a control without one.
QSize captionRoom(const QWidget* control) {
    if (const auto* button = qobject_cast<const QPushButton*>(control)) {
        if (button->text().isEmpty())
            return {};
        // A push button's size hint holds a minimum width of the style's: measure the text.
        const QStyle* style = button->style();
        const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
                           style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
        QString text = button->text();
        text.remove(QLatin1Char('&'));
        const QFontMetrics metrics(button->font());
        return {metrics.horizontalAdvance(text) + 2 * margin, metrics.height() + margin};
    }
    if (const auto* box = qobject_cast<const QGroupBox*>(control))
        return box->title().isEmpty() ? QSize() : box->minimumSizeHint();
    if (const auto* label = qobject_cast<const QLabel*>(control))
        return label->text().isEmpty() ? QSize() : label->sizeHint();
    if (const auto* check = qobject_cast<const QAbstractButton*>(control))
        return check->sizeHint();
    return {};
}

// The first of `pixels` and the few lengths after it (steps of `step`) that lands on a whole
// device pixel at that ratio; `pixels` itself when none does.
int onWholeDevicePixel(int pixels, int step, double ratio) {
    constexpr int kMostMoved = 3;
    for (int moved = 0; moved <= kMostMoved; ++moved) {
        const double device = (pixels + moved * step) * ratio;
        if (std::abs(device - std::round(device)) < 1e-6)
            return pixels + moved * step;
    }
    return pixels;
}

// At a device pixel ratio that is not whole (a font dpi of 144 is drawn at 1.5), a scroll
// area's viewport, rounded to device pixels, covers the frame lines that the area draws
// across half a device pixel: start the area, and end its viewport, on whole device pixels,
// moving its edges inwards by a pixel or so.
void keepFrameInSight(QWidget* form, QWidget* control) {
    auto* area = qobject_cast<QAbstractScrollArea*>(control);
    const double ratio = form->devicePixelRatioF();
    if (!area || area->frameWidth() <= 0 || ratio == std::floor(ratio))
        return;
    const QPoint origin = control->mapTo(form, QPoint());
    const QPoint start(onWholeDevicePixel(origin.x(), 1, ratio),
                       onWholeDevicePixel(origin.y(), 1, ratio));
    const int inset = area->frameWidth();
    const QPoint viewportEnd(onWholeDevicePixel(origin.x() + control->width() - inset, -1, ratio),
                             onWholeDevicePixel(origin.y() + control->height() - inset, -1, ratio));
    const QPoint end = viewportEnd + QPoint(inset, inset);
    control->setGeometry(
        QRect(control->pos() + (start - origin), QSize(end.x() - start.x(), end.y() - start.y())));
}

} // namespace

double layoutScale(const QWidget* form, std::span<const FormRow> rows,
                   std::span<const TextFit> contents) {
    double scale = fontScale(form->font());
    for (const FormRow& row : rows) {
        const auto* control = form->findChild<const QWidget*>(QString::fromLatin1(row.name));
        const QSize room = control ? captionRoom(control) : QSize();
        if (room.isEmpty())
            continue;
        scale =
            std::max({scale, room.width() * 15.0 / row.width, room.height() * 15.0 / row.height});
    }
    const QFontMetricsF metrics(form->font());
    for (const TextFit& fit : contents) {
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
        keepFrameInSight(form, control);
    }
    form->setFixedSize(twipsToPixels(clientWidth, scale), twipsToPixels(clientHeight, scale));
}
