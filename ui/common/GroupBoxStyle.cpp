// SPDX-License-Identifier: MIT
#include "GroupBoxStyle.h"

#include "platform/Resources.h"

#include <QGroupBox>
#include <QStyleFactory>
#include <QStyleOption>
#include <qdrawutil.h>

#include <algorithm>

namespace {

// Fusion's own picture of the frame, and the space it leaves between a title and the frame.
const char* const kFramePicture = ":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png";
constexpr int kTitleGap = 3;
constexpr int kCorner = 6;

} // namespace

GroupBoxStyle::GroupBoxStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void GroupBoxStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                  QPainter* painter, const QWidget* widget) const {
    if (element != PE_FrameGroupBox) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    if (frame_.isNull())
        frame_ = platform::loadPng(QString::fromLatin1(kFramePicture));
    // The frame starts below the title, or just below the top of a box without one.
    const auto* box = qobject_cast<const QGroupBox*>(widget);
    const bool bare = box && !box->isCheckable() && box->title().isEmpty();
    const int top =
        bare ? kTitleGap
             : std::max(pixelMetric(PM_ExclusiveIndicatorHeight), option->fontMetrics.height()) +
                   kTitleGap;
    qDrawBorderPixmap(painter, option->rect.adjusted(0, top, 0, 0),
                      QMargins(kCorner, kCorner, kCorner, kCorner), frame_);
}
