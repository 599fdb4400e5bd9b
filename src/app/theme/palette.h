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

// The error-log sheet.
constexpr QRgb handleGrey = 0xFFBDBDBD;
constexpr QRgb deleteRed = 0xFFE53935;

} // namespace norvane::palette
