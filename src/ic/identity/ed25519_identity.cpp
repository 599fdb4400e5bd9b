#include "ic/identity/ed25519_identity.h"

#include "ic/error.h"
#include "ic/hex.h"
#include "ic/identity/ed25519.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace ic {

struct Ed25519Identity::Key {
    explicit Key(EVP_PKEY* pkey)
        : pkey(pkey) {}
    ~Key() { EVP_PKEY_free(pkey); }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    EVP_PKEY* pkey;
};

namespace {

[[noreturn]] void cryptoFailure(const char16_t* step) {
    throw Error(ErrorKind::Crypto, u"Ed25519 " + QString::fromUtf16(step) + u" failed");
}

} // namespace

Ed25519Identity::Ed25519Identity(std::shared_ptr<const Key> key, QByteArray rawPublicKey)
    : m_key(std::move(key))
    , m_rawPublicKey(std::move(rawPublicKey)) {}

Ed25519Identity Ed25519Identity::generate() {
    QByteArray seed(32, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(seed.data()), 32) != 1) {
        cryptoFailure(u"key generation");
    }
    Ed25519Identity identity = fromSeed(seed);
    OPENSSL_cleanse(seed.data(), static_cast<size_t>(seed.size()));
    return identity;
}

Ed25519Identity Ed25519Identity::fromSeed(QByteArrayView seed) {
    if (seed.size() != 32) {
        throw Error(ErrorKind::InvalidInput, QStringLiteral("An Ed25519 seed has 32 bytes"));
    }
    EVP_PKEY* pkey = EVP_PKEY_new_raw_private_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(seed.data()), 32);
    if (pkey == nullptr) {
        cryptoFailure(u"key import");
    }
    auto key = std::make_shared<const Key>(pkey);
    QByteArray raw(32, Qt::Uninitialized);
    size_t size = 32;
    if (EVP_PKEY_get_raw_public_key(pkey, reinterpret_cast<unsigned char*>(raw.data()), &size) !=
            1 ||
        size != 32) {
        cryptoFailure(u"public key export");
    }
    return Ed25519Identity(std::move(key), raw);
}

Ed25519Identity Ed25519Identity::fromHexTexts(QStringView publicKeyDerHex, QStringView seedHex) {
    QByteArray seed = fromHex(seedHex, u"Ed25519 seed");
    const QByteArray publicKey = fromHex(publicKeyDerHex, u"Ed25519 public key");
    const QByteArray raw = ed25519::rawFromDerPublicKey(publicKey);
    Ed25519Identity identity = fromSeed(seed);
    OPENSSL_cleanse(seed.data(), static_cast<size_t>(seed.size()));
    if (identity.m_rawPublicKey != raw) {
        throw Error(ErrorKind::InvalidInput,
                    QStringLiteral("The Ed25519 public key does not belong to the seed"));
    }
    return identity;
}

Principal Ed25519Identity::principal() const {
    return Principal::selfAuthenticating(publicKeyDer());
}

QByteArray Ed25519Identity::sign(QByteArrayView message) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
    if (!context ||
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key->pkey) != 1) {
        cryptoFailure(u"signing");
    }
    QByteArray signature(64, Qt::Uninitialized);
    size_t size = 64;
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(message.data()),
                       static_cast<size_t>(message.size())) != 1 ||
        size != 64) {
        cryptoFailure(u"signing");
    }
    return signature;
}

QByteArray Ed25519Identity::publicKeyDer() const {
    return ed25519::derFromRawPublicKey(m_rawPublicKey);
}

QString Ed25519Identity::publicKeyDerHex() const {
    return toHex(publicKeyDer());
}

QString Ed25519Identity::seedHex() const {
    QByteArray seed(32, Qt::Uninitialized);
    size_t size = 32;
    if (EVP_PKEY_get_raw_private_key(m_key->pkey, reinterpret_cast<unsigned char*>(seed.data()),
                                     &size) != 1 ||
        size != 32) {
        cryptoFailure(u"secret key export");
    }
    const QString text = toHex(seed);
    OPENSSL_cleanse(seed.data(), static_cast<size_t>(seed.size()));
    return text;
}

} // namespace ic
