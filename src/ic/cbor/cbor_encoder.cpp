#include "ic/cbor/cbor_encoder.h"

#include <bit>
#include <cstring>

namespace ic::cbor {

void Encoder::head(quint8 major, quint64 argument) {
    const auto initial = static_cast<char>(major << 5);
    if (argument < 24) {
        m_out.append(static_cast<char>(initial | static_cast<char>(argument)));
        return;
    }
    int width = 8;
    char info = 27;
    if (argument <= 0xff) {
        width = 1;
        info = 24;
    } else if (argument <= 0xffff) {
        width = 2;
        info = 25;
    } else if (argument <= 0xffffffffu) {
        width = 4;
        info = 26;
    }
    m_out.append(static_cast<char>(initial | info));
    for (int i = width - 1; i >= 0; --i) {
        m_out.append(static_cast<char>((argument >> (8 * i)) & 0xff));
    }
}

void Encoder::bytes(QByteArrayView data) {
    head(2, static_cast<quint64>(data.size()));
    m_out.append(data);
}

void Encoder::text(QStringView text) {
    textUtf8(text.toUtf8());
}

void Encoder::textUtf8(QByteArrayView utf8) {
    head(3, static_cast<quint64>(utf8.size()));
    m_out.append(utf8);
}

void Encoder::boolean(bool value) {
    m_out.append(static_cast<char>(value ? 0xf5 : 0xf4));
}

void Encoder::null() {
    m_out.append(static_cast<char>(0xf6));
}

void Encoder::undefined() {
    m_out.append(static_cast<char>(0xf7));
}

void Encoder::floating(double value) {
    m_out.append(static_cast<char>(0xfb));
    const auto bits = std::bit_cast<quint64>(value);
    for (int i = 7; i >= 0; --i) {
        m_out.append(static_cast<char>((bits >> (8 * i)) & 0xff));
    }
}

void Encoder::value(const Value& item) {
    struct Visitor {
        Encoder& encoder;
        void operator()(Null) const { encoder.null(); }
        void operator()(Undefined) const { encoder.undefined(); }
        void operator()(bool value) const { encoder.boolean(value); }
        void operator()(quint64 value) const { encoder.unsignedInt(value); }
        void operator()(NegativeInt value) const { encoder.negativeInt(value.magnitude); }
        void operator()(double value) const { encoder.floating(value); }
        void operator()(const QByteArray& value) const { encoder.bytes(value); }
        void operator()(const QString& value) const { encoder.text(value); }
        void operator()(const Array& array) const {
            encoder.arrayHeader(array.size());
            for (const auto& element : array) {
                encoder.value(element);
            }
        }
        void operator()(const Map& map) const {
            encoder.mapHeader(map.size());
            for (const auto& [key, entry] : map) {
                encoder.value(key);
                encoder.value(entry);
            }
        }
        void operator()(const Tagged& tagged) const {
            encoder.tag(tagged.tag);
            encoder.value(tagged.item ? *tagged.item : Value());
        }
    };
    std::visit(Visitor{*this}, item.data());
}

QByteArray encode(const Value& item) {
    Encoder encoder;
    encoder.selfDescribe();
    encoder.value(item);
    return encoder.take();
}

} // namespace ic::cbor
