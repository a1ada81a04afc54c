// SPDX-License-Identifier: MIT
#include "Contrast.h"

#include <algorithm>
#include <cmath>

namespace {

// Judges whether a colour reads on a background: readableColour blends it over that background,
// and contrastRatio compares the luminances, summed from linearised sRGB channels.
double channel(double value) {
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c) {
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    // The 0.05 keeps the divisor above zero for black: white on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor blendedOver(const QColor& colour, const QColor& background) {
    const double alpha = colour.alphaF();
    const auto mix = [alpha](double top, double below) {
        return top * alpha + below * (1 - alpha);
    };
    return QColor::fromRgbF(static_cast<float>(mix(colour.redF(), background.redF())),
                            static_cast<float>(mix(colour.greenF(), background.greenF())),
                            static_cast<float>(mix(colour.blueF(), background.blueF())));
}

QColor readableColour(const QColor& wanted, const QColor& fallback, const QColor& background) {
    // Pure blue, luminance 0.0722, scores about 8.6 on white and is kept, but 2.4 on black; the
    // fallback is returned untested.
    return contrastRatio(blendedOver(wanted, background), background) >= kReadableContrast
               ? wanted
               : fallback;
}
