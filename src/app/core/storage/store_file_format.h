#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// The store file: "NVS2", one byte naming the source of the key that sealed it, then
// the AES-256-GCM sealed compact JSON object of texts (the first five bytes are
// authenticated with it). Files of the first format, "NVS1" and the sealed object, are
// still read; their key source is unknown.
namespace norvane::storeFile {

enum class KeySource : quint8 { unknown = 0, keyStore = 1, keyFile = 2 };

// The key source named in the file's header; no key is needed. Throws NorvaneError for
// a foreign file or an unknown source.
KeySource keySourceOf(const QByteArray& content);

QByteArray encode(const QByteArray& key, KeySource source, const QHash<QString, QString>& values);
// Throws NorvaneError for a foreign file, a wrong key, changed bytes or content that is
// not an object of texts.
QHash<QString, QString> decode(const QByteArray& key, const QByteArray& content);

} // namespace norvane::storeFile
