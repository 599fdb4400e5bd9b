#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// The store file: "NVS1", then the AES-256-GCM sealed compact JSON object of texts.
namespace norvane::storeFile {

QByteArray encode(const QByteArray& key, const QHash<QString, QString>& values);
// Throws NorvaneError for a foreign file, a wrong key, changed bytes or content that is
// not an object of texts.
QHash<QString, QString> decode(const QByteArray& key, const QByteArray& content);

} // namespace norvane::storeFile
