#include "feature/home/data/entities/decimal_text.h"

#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace norvane {

double parseDecimalText(const QString& text) {
    static const QRegularExpression decimal(
        QStringLiteral("^[+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?$"));
    const QString trimmed = text.trimmed();
    if (!decimal.match(trimmed).hasMatch()) {
        return 0;
    }
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    // Out of range ("1e999") reads as 0 like any other text that is not a number.
    return ok && std::isfinite(value) ? value : 0;
}

QString shortestRealText(double value) {
    if (std::isnan(value)) {
        return QStringLiteral("NaN");
    }
    if (std::isinf(value)) {
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::abs(value),
                                      std::chars_format::scientific);
    const std::string scientific(buffer, result.ptr);
    // "d.ddde+XX": the significant digits and the decimal exponent.
    const auto e = scientific.find('e');
    std::string digits = scientific.substr(0, e);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    const int exponent = std::stoi(scientific.substr(e + 1));
    const int k = static_cast<int>(digits.size());
    const int n = exponent + 1; // the value is 0.digits × 10^n

    std::string text;
    if (k <= n && n <= 21) {
        text = digits + std::string(static_cast<std::size_t>(n - k), '0') + ".0";
    } else if (0 < n && n <= 21) {
        text = digits.substr(0, static_cast<std::size_t>(n)) + '.' +
               digits.substr(static_cast<std::size_t>(n));
    } else if (-6 < n && n <= 0) {
        text = "0." + std::string(static_cast<std::size_t>(-n), '0') + digits;
    } else {
        const int shown = n - 1;
        text = digits.substr(0, 1) + (k > 1 ? '.' + digits.substr(1) : std::string()) + 'e' +
               (shown >= 0 ? '+' : '-') + std::to_string(std::abs(shown));
    }
    if (std::signbit(value)) {
        text.insert(text.begin(), '-');
    }
    return QString::fromStdString(text);
}

} // namespace norvane
