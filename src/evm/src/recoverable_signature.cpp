#include "evm/recoverable_signature.h"

#include "evm/error.h"
#include "secp256k1_context.h"

#include <secp256k1_recovery.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace evm {

Address RecoverableSignature::recoverSigner(QByteArrayView digest) const {
    if (digest.size() != 32) {
        throw Error(Error::Kind::InvalidArgument, u"signature recovery needs a 32-byte digest"_s);
    }
    if (recoveryId < 0 || recoveryId > 3) {
        throw Error(Error::Kind::InvalidArgument,
                    u"invalid signature: recovery id "_s + QString::number(recoveryId));
    }
    const secp256k1_context* context = detail::secp256k1Context();
    std::array<unsigned char, 64> compact{};
    std::copy(r.begin(), r.end(), compact.begin());
    std::copy(s.begin(), s.end(), compact.begin() + 32);
    secp256k1_ecdsa_recoverable_signature signature;
    if (secp256k1_ecdsa_recoverable_signature_parse_compact(context, &signature, compact.data(),
                                                            recoveryId) != 1) {
        throw Error(Error::Kind::InvalidArgument, u"invalid signature: r or s out of range"_s);
    }
    secp256k1_pubkey publicKey;
    if (secp256k1_ecdsa_recover(context, &publicKey, &signature,
                                reinterpret_cast<const unsigned char*>(digest.data())) != 1) {
        throw Error(Error::Kind::InvalidArgument, u"invalid signature: no signer recovers"_s);
    }
    std::array<unsigned char, 65> serialized{};
    size_t length = serialized.size();
    secp256k1_ec_pubkey_serialize(context, serialized.data(), &length, &publicKey,
                                  SECP256K1_EC_UNCOMPRESSED);
    return Address::fromPublicKey(
        QByteArrayView(reinterpret_cast<const char*>(serialized.data()), qsizetype(length)));
}

} // namespace evm
