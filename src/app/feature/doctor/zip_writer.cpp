#include "feature/doctor/zip_writer.h"

#include <QtEndian>
#include <array>
#include <limits>

namespace norvane {

namespace {

constexpr quint16 versionNeeded = 20;
// Made on Unix, so the permissions in the upper external attributes count.
constexpr quint16 versionMadeBy = (3 << 8) | 20;
constexpr quint16 utf8Names = 0x0800;
constexpr quint32 regularFileReadable = 0100644u << 16;
constexpr qint64 formatLimit = std::numeric_limits<quint32>::max() - (qint64(1) << 20);

void put16(QByteArray& out, quint16 value) {
    const quint16 little = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&little), 2);
}

void put32(QByteArray& out, quint32 value) {
    const quint32 little = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&little), 4);
}

const std::array<quint32, 256>& crcTable() {
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[n] = c;
        }
        return t;
    }();
    return table;
}

} // namespace

ZipWriter::ZipWriter(QDateTime modified) {
    const QDate date = modified.date();
    const QTime time = modified.time();
    if (date.year() >= 1980 && date.year() <= 2107) {
        _dosDate =
            static_cast<quint16>(((date.year() - 1980) << 9) | (date.month() << 5) | date.day());
        _dosTime =
            static_cast<quint16>((time.hour() << 11) | (time.minute() << 5) | (time.second() / 2));
    } else {
        _dosDate = (1 << 5) | 1; // 1980-01-01
    }
}

quint32 ZipWriter::crc32(QByteArrayView bytes) {
    quint32 c = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        c = crcTable()[(c ^ static_cast<quint8>(byte)) & 0xFFu] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
}

bool ZipWriter::add(const QString& name, const QByteArray& content) {
    const QByteArray encoded = name.toUtf8();
    if (encoded.isEmpty() || encoded.size() > 0xFFFF || name.startsWith(u'/') ||
        name.contains(u'\\') || name.split(u'/').contains(QStringLiteral(".."))) {
        return false;
    }
    if (_body.size() + content.size() + 2 * encoded.size() + 200 > formatLimit ||
        _entries.size() >= 0xFFFF) {
        return false;
    }
    Entry entry{encoded, crc32(content), static_cast<quint32>(content.size()),
                static_cast<quint32>(_body.size())};
    put32(_body, 0x04034b50u);
    put16(_body, versionNeeded);
    put16(_body, utf8Names);
    put16(_body, 0); // stored
    put16(_body, _dosTime);
    put16(_body, _dosDate);
    put32(_body, entry.crc);
    put32(_body, entry.size);
    put32(_body, entry.size);
    put16(_body, static_cast<quint16>(encoded.size()));
    put16(_body, 0);
    _body.append(encoded);
    _body.append(content);
    _entries.append(entry);
    return true;
}

QByteArray ZipWriter::finish() const {
    QByteArray archive = _body;
    const auto directoryStart = static_cast<quint32>(archive.size());
    for (const Entry& entry : _entries) {
        put32(archive, 0x02014b50u);
        put16(archive, versionMadeBy);
        put16(archive, versionNeeded);
        put16(archive, utf8Names);
        put16(archive, 0);
        put16(archive, _dosTime);
        put16(archive, _dosDate);
        put32(archive, entry.crc);
        put32(archive, entry.size);
        put32(archive, entry.size);
        put16(archive, static_cast<quint16>(entry.name.size()));
        put16(archive, 0); // extra
        put16(archive, 0); // comment
        put16(archive, 0); // disk
        put16(archive, 0); // internal attributes
        put32(archive, regularFileReadable);
        put32(archive, entry.offset);
        archive.append(entry.name);
    }
    const auto directorySize = static_cast<quint32>(archive.size()) - directoryStart;
    put32(archive, 0x06054b50u);
    put16(archive, 0);
    put16(archive, 0);
    put16(archive, static_cast<quint16>(_entries.size()));
    put16(archive, static_cast<quint16>(_entries.size()));
    put32(archive, directorySize);
    put32(archive, directoryStart);
    put16(archive, 0);
    return archive;
}

} // namespace norvane
