// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>

// The contrast a text needs to read on its background: 4.5 to 1, as for body text.
inline constexpr double kReadableContrast = 4.5;

// The contrast of two colours as readers of text perceive it, from 1 (alike) to 21 (black
// on white), by their relative luminance; alpha is ignored.
double contrastRatio(const QColor& a, const QColor& b);

// The colour as it shows drawn over an opaque background, its alpha blended in.
QColor blendedOver(const QColor& colour, const QColor& background);

// `wanted` where it reads on the background (at least kReadableContrast once blended),
// else `fallback`: a colour chosen for a light desktop gives way to the palette's on a
// dark one.
QColor readableColour(const QColor& wanted, const QColor& fallback, const QColor& background);
