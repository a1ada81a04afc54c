// SPDX-License-Identifier: MIT
#pragma once

#include <QPixmap>
#include <QProxyStyle>

// Fusion as it is, but for the frame of a group box. Fusion reads its picture of that
// frame as a file of unknown kind, which makes Qt load every image-format plugin it has
// (GIF, ICO, JPEG with libjpeg) at the first paint of a group box to ask each whether it
// reads it; this style draws the same picture, read as the PNG it is, in the same place.
class GroupBoxStyle final : public QProxyStyle {
public:
    // A proxy over a Fusion style of its own.
    GroupBoxStyle();

    // The group box frame as Fusion draws it; everything else is Fusion's.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;

private:
    mutable QPixmap frame_; // read at the first paint of a group box
};
