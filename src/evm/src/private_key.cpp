#include "evm/private_key.h"

#include "evm/error.h"
#include "evm/hex.h"
#include "secp256k1_context.h"
#include "secure_zero.h"

#include <secp256k1_recovery.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace evm {

namespace {

[[noreturn]] void fail(const QString& reason) {
    throw Error(Error::Kind::InvalidArgument, u"invalid private key: "_s + reason);
}

void checkScalar(const std::array<unsigned char, 32>& secret) {
    if (secp256k1_ec_seckey_verify(detail::secp256k1Context(), secret.data()) != 1) {
        fail(u"not a valid secp256k1 scalar (zero or not below the group order)"_s);
    }
}

} // namespace

PrivateKey PrivateKey::fromHex(QStringView text) {
    QStringView digits = text;
    if (digits.size() >= 2 && digits[0] == u'0' && (digits[1] == u'x' || digits[1] == u'X')) {
        digits = digits.mid(2);
    }
    if (digits.size() != 64) {
        fail(u"expected 64 hexadecimal digits"_s);
    }
    PrivateKey key;
    for (int i = 0; i < 32; ++i) {
        const int high = hexDigitValue(digits[2 * i]);
        const int low = hexDigitValue(digits[2 * i + 1]);
        if (high < 0 || low < 0) {
            fail(u"expected 64 hexadecimal digits"_s);
        }
        key.m_secret[i] = static_cast<unsigned char>((high << 4) | low);
    }
    checkScalar(key.m_secret);
    return key;
}

PrivateKey PrivateKey::fromBytes(QByteArrayView bytes) {
    if (bytes.size() != 32) {
        fail(u"expected 32 bytes"_s);
    }
    PrivateKey key;
    std::copy(bytes.begin(), bytes.end(), key.m_secret.begin());
    checkScalar(key.m_secret);
    return key;
}

PrivateKey::PrivateKey(PrivateKey&& other) noexcept
    : m_secret(other.m_secret) {
    other.wipe();
}

PrivateKey& PrivateKey::operator=(PrivateKey&& other) noexcept {
    if (this != &other) {
        m_secret = other.m_secret;
        other.wipe();
    }
    return *this;
}

PrivateKey::~PrivateKey() {
    wipe();
}

void PrivateKey::wipe() noexcept {
    detail::secureZero(m_secret.data(), m_secret.size());
}

QByteArray PrivateKey::publicKey() const {
    const secp256k1_context* context = detail::secp256k1Context();
    secp256k1_pubkey point;
    if (secp256k1_ec_pubkey_create(context, &point, m_secret.data()) != 1) {
        fail(u"cannot derive a public key"_s);
    }
    QByteArray serialized(65, '\0');
    size_t length = 65;
    secp256k1_ec_pubkey_serialize(context, reinterpret_cast<unsigned char*>(serialized.data()),
                                  &length, &point, SECP256K1_EC_UNCOMPRESSED);
    return serialized;
}

Address PrivateKey::address() const {
    return Address::fromPublicKey(publicKey());
}

RecoverableSignature PrivateKey::sign(QByteArrayView digest) const {
    if (digest.size() != 32) {
        throw Error(Error::Kind::InvalidArgument, u"signing needs a 32-byte digest"_s);
    }
    const secp256k1_context* context = detail::secp256k1Context();
    secp256k1_ecdsa_recoverable_signature signature;
    if (secp256k1_ecdsa_sign_recoverable(context, &signature,
                                         reinterpret_cast<const unsigned char*>(digest.data()),
                                         m_secret.data(), nullptr, nullptr) != 1) {
        fail(u"signing failed"_s);
    }
    std::array<unsigned char, 64> compact{};
    RecoverableSignature result;
    secp256k1_ecdsa_recoverable_signature_serialize_compact(context, compact.data(),
                                                            &result.recoveryId, &signature);
    std::copy(compact.begin(), compact.begin() + 32, result.r.begin());
    std::copy(compact.begin() + 32, compact.end(), result.s.begin());
    return result;
}

} // namespace evm
