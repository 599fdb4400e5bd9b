#pragma once

#include <QRgb>

namespace norvane::palette {

// The colours that carry meaning across the screens (ARGB).
constexpr QRgb accentYellow = 0xFFFFEE53;
constexpr QRgb positiveGreen = 0xFF00F252;
constexpr QRgb negativeOrange = 0xFFFF4600;
constexpr QRgb panelDark = 0xFF131313;
constexpr QRgb cardGrey = 0xFF1F1F1F;
constexpr QRgb tileGrey = 0xFF353535;
constexpr QRgb mutedGrey = 0xFF9E9E9E;

// Chart series: node (accent yellow), referral and bonus.
constexpr QRgb nodeSeries = accentYellow;
constexpr QRgb referralSeries = 0xFFE58728;
constexpr QRgb bonusSeries = 0xFFCD4E14;

// The error-log sheet: its light surface, and on it the secondary text (muted grey is
// too light there to be read) and the delete button under white text.
constexpr QRgb sheetSurface = 0xFFFAFAFA;
constexpr QRgb handleGrey = 0xFFBDBDBD;
constexpr QRgb mutedGreyOnLight = 0xFF737373;
constexpr QRgb deleteRed = 0xFFDC3733;

} // namespace norvane::palette
