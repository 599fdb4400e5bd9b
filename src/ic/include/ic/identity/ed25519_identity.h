#pragma once

#include "ic/identity/identity.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace ic {

// An Ed25519 key pair (RFC 8032) signing as its self-authenticating principal.
// The secret seed is never part of an error text or a debug print.
class Ed25519Identity final : public Identity {
public:
    // A new key pair from a cryptographically secure random seed.
    static Ed25519Identity generate();
    // From the 32-byte secret seed; throws ic::Error (InvalidInput) on another length.
    static Ed25519Identity fromSeed(QByteArrayView seed);
    // From the two stored hex texts: DER public key (88 digits) and seed (64 digits).
    // Throws ic::Error (InvalidInput) when either is malformed or they do not belong
    // together.
    static Ed25519Identity fromHexTexts(QStringView publicKeyDerHex, QStringView seedHex);

    Principal principal() const override;
    std::optional<QByteArray> senderPublicKey() const override { return publicKeyDer(); }
    QByteArray sign(QByteArrayView message) const override;

    QByteArray publicKeyDer() const;
    QByteArray rawPublicKey() const { return m_rawPublicKey; }
    QString publicKeyDerHex() const;
    // The secret seed as hex text, for the caller's encrypted store only.
    QString seedHex() const;

private:
    struct Key;
    explicit Ed25519Identity(std::shared_ptr<const Key> key, QByteArray rawPublicKey);

    std::shared_ptr<const Key> m_key;
    QByteArray m_rawPublicKey;
};

} // namespace ic
