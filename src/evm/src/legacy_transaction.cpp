#include "evm/legacy_transaction.h"

#include "evm/keccak.h"
#include "evm/private_key.h"
#include "evm/rlp_item.h"
#include "evm/signed_transaction.h"
#include "legacy_transaction_fields.h"

namespace evm {

QByteArray LegacyTransaction::signingPayload(quint64 chainId) const {
    QList<RlpItem> fields = detail::unsignedFields(*this);
    fields.append(RlpItem::fromUint(chainId));
    fields.append(RlpItem::fromUint(0));
    fields.append(RlpItem::fromUint(0));
    return RlpItem::fromList(std::move(fields)).encode();
}

QByteArray LegacyTransaction::signingHash(quint64 chainId) const {
    return keccak256(signingPayload(chainId));
}

SignedTransaction LegacyTransaction::sign(const PrivateKey& key, quint64 chainId) const {
    const RecoverableSignature signature = key.sign(signingHash(chainId));
    const Uint256 v = Uint256(chainId) * 2 + 35 + signature.recoveryId;
    const auto toUint = [](const std::array<unsigned char, 32>& bytes) {
        return uint256FromBigEndian(
            QByteArrayView(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    };
    return SignedTransaction(*this, v, toUint(signature.r), toUint(signature.s));
}

} // namespace evm
