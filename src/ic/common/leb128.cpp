#include "ic/leb128.h"

#include "ic/error.h"

namespace ic {

void appendUleb128(QByteArray& out, quint64 value) {
    do {
        auto byte = static_cast<unsigned char>(value & 0x7f);
        value >>= 7;
        if (value != 0) {
            byte |= 0x80;
        }
        out.append(static_cast<char>(byte));
    } while (value != 0);
}

void appendUleb128(QByteArray& out, const BigInt& value) {
    if (value < 0) {
        throw Error(ErrorKind::Encode,
                    QStringLiteral("A negative number cannot be encoded as nat"));
    }
    if (const auto small = toUint64(value)) {
        appendUleb128(out, *small);
        return;
    }
    BigInt rest = value;
    do {
        auto byte = static_cast<unsigned char>(static_cast<unsigned>(rest & 0x7f));
        rest >>= 7;
        if (rest != 0) {
            byte |= 0x80;
        }
        out.append(static_cast<char>(byte));
    } while (rest != 0);
}

void appendSleb128(QByteArray& out, qint64 value) {
    bool more = true;
    while (more) {
        auto byte = static_cast<unsigned char>(value & 0x7f);
        value >>= 7; // arithmetic shift keeps the sign
        const bool signBit = (byte & 0x40) != 0;
        if ((value == 0 && !signBit) || (value == -1 && signBit)) {
            more = false;
        } else {
            byte |= 0x80;
        }
        out.append(static_cast<char>(byte));
    }
}

void appendSleb128(QByteArray& out, const BigInt& value) {
    if (const auto small = toInt64(value)) {
        appendSleb128(out, *small);
        return;
    }
    // Two's complement digits of a negative number: (value mod 2^7) taken from
    // value + k*2^7; floor division by 128 keeps the arithmetic-shift meaning.
    BigInt rest = value;
    bool more = true;
    while (more) {
        BigInt low = rest % 128;
        if (low < 0) {
            low += 128;
        }
        auto byte = static_cast<unsigned char>(low.convert_to<unsigned>());
        rest = (rest - low) / 128;
        const bool signBit = (byte & 0x40) != 0;
        if ((rest == 0 && !signBit) || (rest == -1 && signBit)) {
            more = false;
        } else {
            byte |= 0x80;
        }
        out.append(static_cast<char>(byte));
    }
}

QByteArray uleb128(quint64 value) {
    QByteArray out;
    appendUleb128(out, value);
    return out;
}

} // namespace ic
