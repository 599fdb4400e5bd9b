#include "evm/abi_codec.h"

#include "evm/error.h"

#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace evm {

namespace {

constexpr qsizetype wordSize = 32;

[[noreturn]] void fail(const QString& reason) {
    throw Error(Error::Kind::Abi, reason);
}

qsizetype paddedSize(qsizetype size) {
    return (size + wordSize - 1) / wordSize * wordSize;
}

QByteArray lengthWord(qsizetype length) {
    return toBigEndian(Uint256(static_cast<unsigned long long>(length)));
}

QByteArray rightPadded(const QByteArray& bytes) {
    QByteArray padded = bytes;
    padded.append(paddedSize(bytes.size()) - bytes.size(), '\0');
    return padded;
}

QByteArray encodeValue(const AbiType& type, const AbiValue& value);

QByteArray encodeSequence(const AbiType& element, const QList<AbiValue>& values) {
    QList<AbiType> types(values.size(), element);
    return encodeAbi(types, values);
}

QByteArray encodeValue(const AbiType& type, const AbiValue& value) {
    switch (type.kind()) {
    case AbiType::Kind::Address:
        return QByteArray(wordSize - Address::size, '\0') + value.toAddress().toBytes();
    case AbiType::Kind::Bool:
        return toBigEndian(value.toBool() ? 1 : 0);
    case AbiType::Kind::Uint: {
        const Uint256& number = value.toUint();
        if (type.bits() < 256 && (number >> type.bits()) != 0) {
            fail(u"value "_s + toDecimal(number) + u" does not fit in "_s + type.canonicalName());
        }
        return toBigEndian(number);
    }
    case AbiType::Kind::FixedBytes: {
        const QByteArray& bytes = value.toBytes();
        if (bytes.size() != type.size()) {
            fail(type.canonicalName() + u" needs exactly "_s + QString::number(type.size()) +
                 u" bytes, got "_s + QString::number(bytes.size()));
        }
        return rightPadded(bytes);
    }
    case AbiType::Kind::Bytes: {
        const QByteArray& bytes = value.toBytes();
        return lengthWord(bytes.size()) + rightPadded(bytes);
    }
    case AbiType::Kind::String: {
        const QByteArray bytes = value.toString().toUtf8();
        return lengthWord(bytes.size()) + rightPadded(bytes);
    }
    case AbiType::Kind::Array: {
        const QList<AbiValue>& items = value.toList();
        return lengthWord(items.size()) + encodeSequence(type.element(), items);
    }
    case AbiType::Kind::FixedArray: {
        const QList<AbiValue>& items = value.toList();
        if (items.size() != type.size()) {
            fail(type.canonicalName() + u" needs exactly "_s + QString::number(type.size()) +
                 u" elements, got "_s + QString::number(items.size()));
        }
        return encodeSequence(type.element(), items);
    }
    }
    fail(u"unknown ABI type"_s);
}

class Decoder {
public:
    explicit Decoder(QByteArrayView data)
        : m_data(data)
        // A canonical encoding reads every word once; allow some slack but stop data whose
        // pointers share content to multiply the work.
        , m_budget((data.size() / wordSize + 1) * 4 + 16) {}

    QList<AbiValue> decodeTuple(const QList<AbiType>& types, qsizetype base) {
        QList<AbiValue> values;
        values.reserve(types.size());
        qsizetype head = base;
        for (const AbiType& type : types) {
            values.append(decodeMember(type, base, head));
            head += type.headSize();
        }
        return values;
    }

private:
    QList<AbiValue> decodeRepeated(const AbiType& element, qsizetype count, qsizetype base) {
        QList<AbiValue> values;
        values.reserve(std::min<qsizetype>(count, 1024));
        qsizetype head = base;
        for (qsizetype i = 0; i < count; ++i) {
            values.append(decodeMember(element, base, head));
            head += element.headSize();
        }
        return values;
    }

    // A member of a tuple whose head is at `head`; dynamic members are found through the
    // offset stored there, counted from the tuple's start `base`.
    AbiValue decodeMember(const AbiType& type, qsizetype base, qsizetype head) {
        if (!type.isDynamic()) {
            return decodeValue(type, head);
        }
        const qsizetype offset = readSize(head, u"offset"_s);
        if (offset > m_data.size() - base) {
            fail(u"ABI data: offset "_s + QString::number(offset) + u" points outside the data"_s);
        }
        return decodeValue(type, base + offset);
    }

    AbiValue decodeValue(const AbiType& type, qsizetype position) {
        charge(1);
        switch (type.kind()) {
        case AbiType::Kind::Address: {
            const QByteArrayView word = readWord(position);
            requireZero(word.first(wordSize - Address::size), u"address"_s);
            return Address::fromBytes(word.sliced(wordSize - Address::size));
        }
        case AbiType::Kind::Bool: {
            const QByteArrayView word = readWord(position);
            requireZero(word.first(wordSize - 1), u"bool"_s);
            const auto last = static_cast<unsigned char>(word.back());
            if (last > 1) {
                fail(u"ABI data: bool value "_s + QString::number(last) + u" is neither 0 nor 1"_s);
            }
            return AbiValue::boolean(last == 1);
        }
        case AbiType::Kind::Uint: {
            const QByteArrayView word = readWord(position);
            requireZero(word.first(wordSize - type.bits() / 8), type.canonicalName());
            return uint256FromBigEndian(word);
        }
        case AbiType::Kind::FixedBytes: {
            const QByteArrayView word = readWord(position);
            requireZero(word.sliced(type.size()), type.canonicalName());
            return word.first(type.size()).toByteArray();
        }
        case AbiType::Kind::Bytes:
            return readBytes(position);
        case AbiType::Kind::String: {
            const QByteArray bytes = readBytes(position);
            QStringDecoder decoder(QStringDecoder::Utf8,
                                   QStringDecoder::Flag::Stateless |
                                       QStringDecoder::Flag::ConvertInitialBom);
            QString text = decoder(bytes);
            if (decoder.hasError()) {
                fail(u"ABI data: string is not valid UTF-8"_s);
            }
            return text;
        }
        case AbiType::Kind::Array: {
            const qsizetype count = readSize(position, u"array length"_s);
            const qsizetype start = position + wordSize;
            if (count > 0 && type.element().headSize() > 0 &&
                count > (m_data.size() - start) / type.element().headSize()) {
                fail(u"ABI data: array of "_s + QString::number(count) +
                     u" elements exceeds the data"_s);
            }
            return decodeRepeated(type.element(), count, start);
        }
        case AbiType::Kind::FixedArray:
            return decodeRepeated(type.element(), type.size(), position);
        }
        fail(u"unknown ABI type"_s);
    }

    QByteArray readBytes(qsizetype position) {
        const qsizetype length = readSize(position, u"length"_s);
        const qsizetype start = position + wordSize;
        if (paddedSize(length) > m_data.size() - start) {
            fail(u"ABI data: "_s + QString::number(length) + u" bytes exceed the data"_s);
        }
        charge(paddedSize(length) / wordSize);
        return m_data.sliced(start, length).toByteArray();
    }

    QByteArrayView readWord(qsizetype position) const {
        if (position < 0 || position > m_data.size() - wordSize) {
            fail(u"ABI data: truncated at byte "_s + QString::number(position));
        }
        return m_data.sliced(position, wordSize);
    }

    // An offset or length: a word whose value must not exceed the data size.
    qsizetype readSize(qsizetype position, const QString& what) const {
        const QByteArrayView word = readWord(position);
        const Uint256 value = uint256FromBigEndian(word);
        if (value > static_cast<unsigned long long>(m_data.size())) {
            fail(u"ABI data: "_s + what + u" "_s + toDecimal(value) + u" exceeds the data"_s);
        }
        return static_cast<qsizetype>(value);
    }

    static void requireZero(QByteArrayView bytes, const QString& typeName) {
        for (const char byte : bytes) {
            if (byte != '\0') {
                fail(u"ABI data: value out of range for "_s + typeName);
            }
        }
    }

    void charge(qsizetype units) {
        m_budget -= units;
        if (m_budget < 0) {
            fail(u"ABI data: pointers reuse content excessively"_s);
        }
    }

    QByteArrayView m_data;
    qsizetype m_budget;
};

} // namespace

QByteArray encodeAbi(const QList<AbiType>& types, const QList<AbiValue>& values) {
    if (types.size() != values.size()) {
        fail(u"expected "_s + QString::number(types.size()) + u" ABI values, got "_s +
             QString::number(values.size()));
    }
    qsizetype headSize = 0;
    for (const AbiType& type : types) {
        headSize += type.headSize();
    }
    QByteArray heads;
    QByteArray tails;
    for (qsizetype i = 0; i < types.size(); ++i) {
        QByteArray encoded;
        try {
            encoded = encodeValue(types[i], values[i]);
        } catch (const Error& error) {
            if (types.size() == 1) {
                throw;
            }
            fail(u"value "_s + QString::number(i + 1) + u" ("_s + types[i].canonicalName() +
                 u"): "_s + error.message());
        }
        if (types[i].isDynamic()) {
            heads += lengthWord(headSize + tails.size());
            tails += encoded;
        } else {
            heads += encoded;
        }
    }
    return heads + tails;
}

QList<AbiValue> decodeAbi(const QList<AbiType>& types, QByteArrayView data) {
    return Decoder(data).decodeTuple(types, 0);
}

} // namespace evm
