#pragma once

#include <QByteArray>

namespace ic::ed25519 {

// DER (SubjectPublicKeyInfo, RFC 8410) prefix of an Ed25519 public key.
inline const QByteArray kDerPrefix = QByteArray::fromHex("302a300506032b6570032100");

QByteArray derFromRawPublicKey(QByteArrayView rawKey);
// The 32 raw key bytes of a DER Ed25519 key; throws ic::Error (InvalidInput) otherwise.
QByteArray rawFromDerPublicKey(QByteArrayView derKey);

// Checks an Ed25519 signature; the key may be raw (32 bytes) or DER (44 bytes).
// False for any malformed key or signature.
bool verify(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature);

} // namespace ic::ed25519
