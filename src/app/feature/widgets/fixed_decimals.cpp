#include "feature/widgets/fixed_decimals.h"

#include <cmath>

namespace norvane {

QString fixedDecimals(double value, int digits) {
    if (std::isnan(value)) {
        return QStringLiteral("NaN");
    }
    if (std::isinf(value)) {
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    }
    return QString::number(value, 'f', digits);
}

} // namespace norvane
