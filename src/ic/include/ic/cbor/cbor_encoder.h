#pragma once

#include "ic/cbor/cbor_value.h"

#include <QByteArray>

namespace ic::cbor {

// The self-describe tag 55799 that starts every encoding we produce (bytes D9 D9 F7).
inline constexpr quint64 kSelfDescribeTag = 55799;

// Writes CBOR with exact control: shortest integer heads, definite lengths, map
// entries in the order given.
class Encoder {
public:
    void selfDescribe() { tag(kSelfDescribeTag); }
    void unsignedInt(quint64 value) { head(0, value); }
    void negativeInt(quint64 magnitude) { head(1, magnitude); }
    void bytes(QByteArrayView data);
    void text(QStringView text);
    void textUtf8(QByteArrayView utf8);
    void arrayHeader(quint64 count) { head(4, count); }
    void mapHeader(quint64 count) { head(5, count); }
    void tag(quint64 number) { head(6, number); }
    void boolean(bool value);
    void null();
    void undefined();
    void floating(double value);
    void value(const Value& item);

    const QByteArray& result() const noexcept { return m_out; }
    QByteArray take() { return std::move(m_out); }
    void reserve(qsizetype size) { m_out.reserve(size); }

private:
    void head(quint8 major, quint64 argument);

    QByteArray m_out;
};

// One encoding: the self-describe tag followed by the item.
QByteArray encode(const Value& item);

} // namespace ic::cbor
