/*
 * Turns a hash of texts into the sealed bytes of a store file and back. Both directions hand the
 * plain header to AES-GCM together with the sealed part, so the header can be read without a key
 * but not changed unnoticed. headerOf does the checking for keySourceOf and decode, which lets a
 * caller find out which key is needed before it decodes.
 */
#include "core/storage/store_file_format.h"

#include "core/error/norvane_error.h"
#include "core/storage/aes_gcm.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace norvane::storeFile {

namespace {

const QByteArray firstMagic = QByteArrayLiteral("NVS1");
const QByteArray magic = QByteArrayLiteral("NVS2");
constexpr qsizetype headerSize = 5; // magic and key source

// The authenticated header of a file: its first bytes up to the sealed part.
QByteArray headerOf(const QByteArray& content) {
    // The first format has no source byte: its sealed part starts at offset 4, that of the current
    // format at offset 5.
    if (content.startsWith(firstMagic)) {
        return firstMagic;
    }
    if (!content.startsWith(magic)) {
        throw NorvaneError(QStringLiteral("not a store file"));
    }
    // The magic accounts for only four bytes; without this check a four-byte file would be read
    // past its end below.
    if (content.size() < headerSize) {
        throw NorvaneError(QStringLiteral("The store file's header is cut off"));
    }
    const auto source = static_cast<quint8>(content.at(magic.size()));
    // A stored 0 (`unknown`) is refused too, so the cast in keySourceOf yields only keyStore or
    // keyFile for this format.
    if (source != static_cast<quint8>(KeySource::keyStore) &&
        source != static_cast<quint8>(KeySource::keyFile)) {
        throw NorvaneError(QStringLiteral("The store file names an unknown key source"));
    }
    return content.left(headerSize);
}

} // namespace

KeySource keySourceOf(const QByteArray& content) {
    const QByteArray header = headerOf(content);
    return header == firstMagic ? KeySource::unknown
                                : static_cast<KeySource>(header.at(magic.size()));
}

QByteArray encode(const QByteArray& key, KeySource source, const QHash<QString, QString>& values) {
    if (source == KeySource::unknown) {
        throw NorvaneError(QStringLiteral("A store file is written only with a known key source"));
    }
    QJsonObject object;
    for (auto it = values.begin(); it != values.end(); ++it) {
        object.insert(it.key(), it.value());
    }
    const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // With keyStore the header is "NVS2" followed by the byte 1; decode must pass the same five
    // bytes to open the seal.
    const QByteArray header = magic + char(static_cast<quint8>(source));
    return header + aes_gcm::seal(key, json, header);
}

QHash<QString, QString> decode(const QByteArray& key, const QByteArray& content) {
    const QByteArray header = headerOf(content);
    const QByteArray json = aes_gcm::open(key, content.mid(header.size()), header);
    const QJsonDocument document = QJsonDocument::fromJson(json);
    // Text that fails to parse gives a null document, which also ends here.
    if (!document.isObject()) {
        throw NorvaneError(QStringLiteral("The store's content is not a key-value object"));
    }
    QHash<QString, QString> values;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // toString() would turn a number or a null into an empty text without any error.
        if (!it.value().isString()) {
            throw NorvaneError(u"The store's value of \"" % it.key() % u"\" is not a text");
        }
        values.insert(it.key(), it.value().toString());
    }
    return values;
}

} // namespace norvane::storeFile
