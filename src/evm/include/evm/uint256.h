#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <boost/multiprecision/cpp_int.hpp>

namespace evm {

// An unsigned 256-bit integer whose arithmetic throws on overflow and underflow instead of
// wrapping (std::overflow_error / std::range_error from Boost).
using Uint256 = boost::multiprecision::checked_uint256_t;

// Conversions between Uint256 and its outside forms. All of them throw Error(InvalidArgument)
// on input that is malformed or does not fit in 256 bits; none goes through floating point.

// Big-endian bytes, at most 32 of them (leading zero bytes allowed).
Uint256 uint256FromBigEndian(QByteArrayView bytes);
// Exactly `width` big-endian bytes (1 to 32); throws when the value needs more.
QByteArray toBigEndian(const Uint256& value, int width = 32);
// The shortest big-endian form: no leading zero byte, zero as the empty array.
QByteArray toMinimalBigEndian(const Uint256& value);

// A JSON-RPC QUANTITY: "0x" followed by 1 to 64 significant hexadecimal digits.
Uint256 parseQuantity(QStringView text);
// "0x0", "0x1f", ... (no leading zeros).
QString toQuantity(const Uint256& value);

// Decimal digits only, no sign, no exponent.
Uint256 parseDecimal(QStringView text);
QString toDecimal(const Uint256& value);

// The integer part of a finite, non-negative double (truncation toward zero), exactly: no
// rounding beyond the double's own. Throws Error(InvalidArgument) for NaN, infinities,
// negative values and values of 2^256 or more.
Uint256 uint256FromDouble(double value);

// A value that must fit in 64 bits (chain ids, counters); throws Error(InvalidArgument).
quint64 toUint64(const Uint256& value);

} // namespace evm
