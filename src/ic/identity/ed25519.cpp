#include "ic/identity/ed25519.h"

#include "ic/error.h"

#include <openssl/evp.h>

#include <memory>

namespace ic::ed25519 {

QByteArray derFromRawPublicKey(QByteArrayView rawKey) {
    if (rawKey.size() != 32) {
        throw Error(ErrorKind::InvalidInput, QStringLiteral("An Ed25519 public key has 32 bytes"));
    }
    return kDerPrefix + rawKey.toByteArray();
}

QByteArray rawFromDerPublicKey(QByteArrayView derKey) {
    if (derKey.size() != kDerPrefix.size() + 32 || !derKey.startsWith(kDerPrefix)) {
        throw Error(ErrorKind::InvalidInput, QStringLiteral("Not a DER Ed25519 public key"));
    }
    return derKey.sliced(kDerPrefix.size()).toByteArray();
}

bool verify(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature) {
    QByteArray raw;
    if (publicKey.size() == 32) {
        raw = publicKey.toByteArray();
    } else if (publicKey.size() == kDerPrefix.size() + 32 && publicKey.startsWith(kDerPrefix)) {
        raw = publicKey.sliced(kDerPrefix.size()).toByteArray();
    } else {
        return false;
    }
    if (signature.size() != 64) {
        return false;
    }
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(raw.constData()), 32),
        &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
    if (!key || !context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return false;
    }
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            64, reinterpret_cast<const unsigned char*>(message.data()),
                            static_cast<size_t>(message.size())) == 1;
}

} // namespace ic::ed25519
