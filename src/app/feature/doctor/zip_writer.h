#pragma once

#include "norvane_app_export.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace norvane {

// A zip archive of a few small text files, stored uncompressed (every unzip tool reads
// that), with UTF-8 names. No zip64: archives beyond 4 GiB are refused.
class NORVANE_APP_EXPORT ZipWriter {
public:
    explicit ZipWriter(QDateTime modified = QDateTime::currentDateTime());

    // False (nothing added) when the name is empty, absolute, climbs with "..", or the
    // archive would outgrow the format.
    bool add(const QString& name, const QByteArray& content);
    // The whole archive.
    QByteArray finish() const;

    static quint32 crc32(QByteArrayView bytes);

private:
    struct Entry {
        QByteArray name;
        quint32 crc = 0;
        quint32 size = 0;
        quint32 offset = 0;
    };

    QByteArray _body;
    QList<Entry> _entries;
    quint16 _dosTime = 0;
    quint16 _dosDate = 0;
};

} // namespace norvane
