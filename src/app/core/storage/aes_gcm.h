#pragma once

#include <QByteArray>

namespace norvane::aes_gcm {

// AES-256-GCM sealing: nonce (12 bytes) + ciphertext + tag (16 bytes). The associated
// data is authenticated but not stored.
QByteArray seal(const QByteArray& key, const QByteArray& plaintext, const QByteArray& associated);
// Throws NorvaneError when the key is wrong or the data was changed or cut.
QByteArray open(const QByteArray& key, const QByteArray& sealed, const QByteArray& associated);

QByteArray randomBytes(int count);

} // namespace norvane::aes_gcm
