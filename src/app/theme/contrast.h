#pragma once

#include "norvane_app_export.h"

#include <QRgb>

namespace norvane {

// Text must stand out from its background by at least this contrast (WCAG 2.1, AA for
// text of ordinary size).
constexpr double minimumTextContrast = 4.5;

// The relative luminance of an opaque colour (WCAG 2.1): its sRGB channels linearised and
// weighted 0.2126, 0.7152 and 0.0722.
NORVANE_APP_EXPORT double relativeLuminance(QRgb colour);

// (L1 + 0.05) / (L2 + 0.05) of the lighter (L1) and the darker (L2) colour: 1 to 21.
NORVANE_APP_EXPORT double contrastRatio(QRgb first, QRgb second);

} // namespace norvane
