#include "core/storage/store_file_format.h"

#include "core/error/norvane_error.h"
#include "core/storage/aes_gcm.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace norvane::storeFile {

namespace {

const QByteArray fileMagic = QByteArrayLiteral("NVS1");

} // namespace

QByteArray encode(const QByteArray& key, const QHash<QString, QString>& values) {
    QJsonObject object;
    for (auto it = values.begin(); it != values.end(); ++it) {
        object.insert(it.key(), it.value());
    }
    const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return fileMagic + aes_gcm::seal(key, json, fileMagic);
}

QHash<QString, QString> decode(const QByteArray& key, const QByteArray& content) {
    if (!content.startsWith(fileMagic)) {
        throw NorvaneError(QStringLiteral("not a store file"));
    }
    const QByteArray json = aes_gcm::open(key, content.mid(fileMagic.size()), fileMagic);
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject()) {
        throw NorvaneError(QStringLiteral("The store's content is not a key-value object"));
    }
    QHash<QString, QString> values;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString()) {
            throw NorvaneError(u"The store's value of \"" % it.key() % u"\" is not a text");
        }
        values.insert(it.key(), it.value().toString());
    }
    return values;
}

} // namespace norvane::storeFile
