// GCC 12 at -O3 reports a false -Wrestrict inside std::string code that Boost's
// cpp_int inlines here (GCC bug 105651).
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

#include "ic/big_int.h"

#include "ic/error.h"

#include <limits>

namespace ic {

QString toDecimal(const BigInt& value) {
    return QString::fromStdString(value.str());
}

BigInt bigIntFromDecimal(QStringView text, QStringView what) {
    QStringView digits = text;
    const bool negative = digits.startsWith(u'-');
    if (negative) {
        digits = digits.mid(1);
    }
    if (digits.isEmpty() || digits.size() > 4096) {
        throw Error(ErrorKind::InvalidInput, what.toString() + u" is not a decimal integer");
    }
    BigInt value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9') {
            throw Error(ErrorKind::InvalidInput, what.toString() + u" is not a decimal integer");
        }
        value = value * 10 + (c.unicode() - u'0');
    }
    return negative ? BigInt(-value) : value;
}

std::optional<quint64> toUint64(const BigInt& value) {
    if (value < 0 || value > std::numeric_limits<quint64>::max()) {
        return std::nullopt;
    }
    return value.convert_to<quint64>();
}

std::optional<qint64> toInt64(const BigInt& value) {
    if (value < std::numeric_limits<qint64>::min() || value > std::numeric_limits<qint64>::max()) {
        return std::nullopt;
    }
    return value.convert_to<qint64>();
}

} // namespace ic
