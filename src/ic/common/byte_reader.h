#pragma once

#include "ic/big_int.h"

#include <QByteArrayView>
#include <QString>

namespace ic {

// Bounds-checked reading of a byte buffer; every failure throws ic::Error of kind
// Decode whose text starts with the reader's context (for example "Candid").
class ByteReader {
public:
    ByteReader(QByteArrayView data, QStringView context);

    qsizetype remaining() const noexcept { return m_end - m_pos; }
    bool atEnd() const noexcept { return m_pos == m_end; }

    quint8 readByte();
    QByteArrayView readBytes(qsizetype count);
    quint64 readLittleEndian(int width);
    quint64 readUleb64();
    qint64 readSleb64();
    BigInt readUlebBig();
    BigInt readSlebBig();

    [[noreturn]] void fail(const QString& reason) const;

private:
    const unsigned char* m_pos;
    const unsigned char* m_end;
    QString m_context;
};

} // namespace ic
