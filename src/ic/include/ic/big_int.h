#pragma once

#include <QString>

#include <boost/multiprecision/cpp_int.hpp>

#include <optional>

namespace ic {

// Arbitrary-precision integer for Candid nat/int/nat64/int64 and CBOR big integers.
using BigInt = boost::multiprecision::cpp_int;

// Decimal text, with a leading '-' when negative.
QString toDecimal(const BigInt& value);

// Parses decimal text (optional leading '-', digits only); throws ic::Error of kind
// InvalidInput naming `what` otherwise.
BigInt bigIntFromDecimal(QStringView text, QStringView what);

// The value when it fits the range, none otherwise.
std::optional<quint64> toUint64(const BigInt& value);
std::optional<qint64> toInt64(const BigInt& value);

} // namespace ic
