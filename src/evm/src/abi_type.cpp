#include "evm/abi_type.h"

#include "evm/error.h"

using namespace Qt::StringLiterals;

namespace evm {

namespace {

[[noreturn]] void fail(QStringView whole, const QString& reason) {
    throw Error(Error::Kind::Abi, u"ABI type \""_s + whole.left(80) + u"\": "_s + reason);
}

// Parses a decimal size without sign or leading zeros; -1 when malformed or above limit.
int parseSize(QStringView digits, int limit) {
    if (digits.isEmpty() || digits.size() > 6 || (digits.size() > 1 && digits[0] == u'0')) {
        return -1;
    }
    int value = 0;
    for (const QChar digit : digits) {
        if (digit < u'0' || digit > u'9') {
            return -1;
        }
        value = value * 10 + (digit.unicode() - u'0');
    }
    return value <= limit ? value : -1;
}

} // namespace

AbiType::AbiType(Kind kind, int size, std::shared_ptr<const AbiType> element)
    : m_kind(kind)
    , m_size(size)
    , m_element(std::move(element)) {}

AbiType AbiType::parse(QStringView text) {
    return parseAt(text, text);
}

AbiType AbiType::parseAt(QStringView text, QStringView whole) {
    if (text.endsWith(u']')) {
        const qsizetype open = text.lastIndexOf(u'[');
        if (open <= 0) {
            fail(whole, u"unbalanced brackets"_s);
        }
        const AbiType element = parseAt(text.left(open), whole);
        int depth = 1;
        for (const AbiType* inner = &element; inner->m_element; inner = inner->m_element.get()) {
            ++depth;
        }
        if (depth > maxDepth) {
            fail(whole, u"arrays nested deeper than "_s + QString::number(maxDepth));
        }
        auto shared = std::make_shared<const AbiType>(element);
        const QStringView length = text.sliced(open + 1, text.size() - open - 2);
        if (length.isEmpty()) {
            return AbiType(Kind::Array, 0, std::move(shared));
        }
        const int count = parseSize(length, maxFixedLength);
        if (count < 0) {
            fail(whole, u"array length must be a decimal number up to "_s +
                            QString::number(maxFixedLength));
        }
        AbiType array(Kind::FixedArray, count, std::move(shared));
        if (!array.isDynamic() && count > 0 && element.headSize() > maxStaticSize / count) {
            fail(whole, u"static size exceeds "_s + QString::number(maxStaticSize) + u" bytes"_s);
        }
        return array;
    }
    if (text == u"address") {
        return AbiType(Kind::Address, 0);
    }
    if (text == u"bool") {
        return AbiType(Kind::Bool, 0);
    }
    if (text == u"string") {
        return AbiType(Kind::String, 0);
    }
    if (text == u"bytes") {
        return AbiType(Kind::Bytes, 0);
    }
    if (text == u"uint") {
        return AbiType(Kind::Uint, 256);
    }
    if (text.startsWith(u"uint")) {
        const int bits = parseSize(text.mid(4), 256);
        if (bits <= 0 || bits % 8 != 0) {
            fail(whole, u"uint size must be a multiple of 8 from 8 to 256"_s);
        }
        return AbiType(Kind::Uint, bits);
    }
    if (text.startsWith(u"bytes")) {
        const int bytes = parseSize(text.mid(5), 32);
        if (bytes <= 0) {
            fail(whole, u"bytes size must be from 1 to 32"_s);
        }
        return AbiType(Kind::FixedBytes, bytes);
    }
    fail(whole, u"unsupported type"_s);
}

const AbiType& AbiType::element() const {
    if (!m_element) {
        throw Error(Error::Kind::Abi, u"ABI type "_s + canonicalName() + u" is not an array"_s);
    }
    return *m_element;
}

bool AbiType::isDynamic() const noexcept {
    switch (m_kind) {
    case Kind::Bytes:
    case Kind::String:
    case Kind::Array:
        return true;
    case Kind::FixedArray:
        return m_element->isDynamic();
    default:
        return false;
    }
}

qsizetype AbiType::headSize() const noexcept {
    if (m_kind == Kind::FixedArray && !isDynamic()) {
        return m_size * m_element->headSize();
    }
    return 32;
}

QString AbiType::canonicalName() const {
    switch (m_kind) {
    case Kind::Address:
        return u"address"_s;
    case Kind::Bool:
        return u"bool"_s;
    case Kind::Uint:
        return u"uint"_s + QString::number(m_size);
    case Kind::FixedBytes:
        return u"bytes"_s + QString::number(m_size);
    case Kind::Bytes:
        return u"bytes"_s;
    case Kind::String:
        return u"string"_s;
    case Kind::Array:
        return m_element->canonicalName() + u"[]"_s;
    case Kind::FixedArray:
        return m_element->canonicalName() + u'[' + QString::number(m_size) + u']';
    }
    return {};
}

bool operator==(const AbiType& a, const AbiType& b) {
    if (a.m_kind != b.m_kind || a.m_size != b.m_size) {
        return false;
    }
    if (!a.m_element || !b.m_element) {
        return a.m_element == b.m_element;
    }
    return *a.m_element == *b.m_element;
}

} // namespace evm
