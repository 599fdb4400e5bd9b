#include "ic/cbor/cbor_decoder.h"

#include "common/byte_reader.h"
#include "ic/cbor/cbor_encoder.h"
#include "ic/error.h"

#include <bit>
#include <cmath>

namespace ic::cbor {

namespace {

class Decoder {
public:
    Decoder(QByteArrayView data, const DecodeLimits& limits)
        : m_reader(data, u"CBOR")
        , m_limits(limits) {}

    Value decodeAll() {
        Value item = decodeItem(0);
        if (!m_reader.atEnd()) {
            m_reader.fail(QStringLiteral("unexpected bytes after the item"));
        }
        return item;
    }

private:
    quint64 readArgument(quint8 info) {
        if (info < 24) {
            return info;
        }
        switch (info) {
        case 24:
            return m_reader.readByte();
        case 25:
            return readBigEndian(2);
        case 26:
            return readBigEndian(4);
        case 27:
            return readBigEndian(8);
        case 31:
            m_reader.fail(QStringLiteral("indefinite-length items are not supported"));
        default:
            m_reader.fail(QStringLiteral("reserved additional information %1").arg(info));
        }
    }

    quint64 readBigEndian(int width) {
        const QByteArrayView bytes = m_reader.readBytes(width);
        quint64 value = 0;
        for (const char byte : bytes) {
            value = (value << 8) | static_cast<unsigned char>(byte);
        }
        return value;
    }

    qsizetype checkedLength(quint64 length) {
        if (length > static_cast<quint64>(m_reader.remaining())) {
            m_reader.fail(QStringLiteral("length %1 exceeds the remaining input").arg(length));
        }
        return static_cast<qsizetype>(length);
    }

    Value decodeItem(int depth) {
        if (depth > m_limits.maxDepth) {
            m_reader.fail(QStringLiteral("nesting deeper than %1").arg(m_limits.maxDepth));
        }
        const quint8 initial = m_reader.readByte();
        const quint8 major = initial >> 5;
        const quint8 info = initial & 0x1f;
        if (major == 7) {
            return decodeSimple(info);
        }
        const quint64 argument = readArgument(info);
        switch (major) {
        case 0:
            return Value(argument);
        case 1:
            return Value(NegativeInt{argument});
        case 2:
            return Value(m_reader.readBytes(checkedLength(argument)).toByteArray());
        case 3: {
            const QByteArrayView utf8 = m_reader.readBytes(checkedLength(argument));
            if (!utf8.isValidUtf8()) {
                m_reader.fail(QStringLiteral("text is not valid UTF-8"));
            }
            return Value(QString::fromUtf8(utf8));
        }
        case 4: {
            // Every element takes at least one byte.
            const qsizetype count = checkedLength(argument);
            Array array;
            array.reserve(count);
            for (qsizetype i = 0; i < count; ++i) {
                array.push_back(decodeItem(depth + 1));
            }
            return Value(std::move(array));
        }
        case 5: {
            const qsizetype count = checkedLength(argument);
            if (count > m_reader.remaining() / 2) {
                m_reader.fail(QStringLiteral("map size exceeds the remaining input"));
            }
            Map map;
            map.reserve(count);
            for (qsizetype i = 0; i < count; ++i) {
                Value key = decodeItem(depth + 1);
                Value entry = decodeItem(depth + 1);
                map.emplace_back(std::move(key), std::move(entry));
            }
            return Value(std::move(map));
        }
        default: { // 6: tag
            Value item = decodeItem(depth + 1);
            if (argument == kSelfDescribeTag) {
                return item;
            }
            return Value::tagged(argument, std::move(item));
        }
        }
    }

    Value decodeSimple(quint8 info) {
        switch (info) {
        case 20:
            return Value(false);
        case 21:
            return Value(true);
        case 22:
            return Value();
        case 23:
            return Value::undefined();
        case 25:
            return Value(halfToDouble(static_cast<quint16>(readBigEndian(2))));
        case 26:
            return Value(
                static_cast<double>(std::bit_cast<float>(static_cast<quint32>(readBigEndian(4)))));
        case 27:
            return Value(std::bit_cast<double>(readBigEndian(8)));
        case 31:
            m_reader.fail(QStringLiteral("unexpected break"));
        default:
            m_reader.fail(QStringLiteral("unsupported simple value %1").arg(info));
        }
    }

    static double halfToDouble(quint16 half) {
        const int exponent = (half >> 10) & 0x1f;
        const int mantissa = half & 0x3ff;
        double value = 0;
        if (exponent == 0) {
            value = std::ldexp(mantissa, -24);
        } else if (exponent != 31) {
            value = std::ldexp(mantissa + 1024, exponent - 25);
        } else {
            value = mantissa == 0 ? INFINITY : NAN;
        }
        return (half & 0x8000) != 0 ? -value : value;
    }

    ByteReader m_reader;
    DecodeLimits m_limits;
};

} // namespace

Value decode(QByteArrayView data, const DecodeLimits& limits) {
    if (data.size() > limits.maxInputSize) {
        throw Error(ErrorKind::Decode,
                    QStringLiteral("CBOR: input of %1 bytes exceeds the limit of %2")
                        .arg(data.size())
                        .arg(limits.maxInputSize));
    }
    return Decoder(data, limits).decodeAll();
}

} // namespace ic::cbor
