#pragma once

#include <QString>

namespace norvane {

// `value` with exactly `digits` fraction digits, as the screens write numbers: rounded
// to nearest, "NaN" for not-a-number, "Infinity"/"-Infinity" for the infinities.
QString fixedDecimals(double value, int digits);

} // namespace norvane
