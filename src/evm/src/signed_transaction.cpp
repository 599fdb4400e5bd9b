#include "evm/signed_transaction.h"

#include "evm/error.h"
#include "evm/keccak.h"
#include "evm/recoverable_signature.h"
#include "evm/rlp_item.h"
#include "legacy_transaction_fields.h"

using namespace Qt::StringLiterals;

namespace evm {

namespace {

constexpr int fieldCount = 9;

} // namespace

SignedTransaction::SignedTransaction(LegacyTransaction transaction, Uint256 v, Uint256 r, Uint256 s)
    : m_transaction(std::move(transaction))
    , m_v(std::move(v))
    , m_r(std::move(r))
    , m_s(std::move(s)) {}

SignedTransaction SignedTransaction::decode(QByteArrayView raw) {
    const RlpItem root = RlpItem::decode(raw);
    if (!root.isList() || root.items().size() != fieldCount) {
        throw Error(Error::Kind::Rlp,
                    u"invalid legacy transaction: expected a list of nine fields"_s);
    }
    const QList<RlpItem>& fields = root.items();
    LegacyTransaction transaction;
    transaction.nonce = fields[0].toUint();
    transaction.gasPrice = fields[1].toUint();
    transaction.gasLimit = fields[2].toUint();
    const QByteArray& to = fields[3].bytes();
    if (!to.isEmpty()) {
        if (to.size() != Address::size) {
            throw Error(Error::Kind::Rlp,
                        u"invalid legacy transaction: recipient is not 20 bytes"_s);
        }
        transaction.to = Address::fromBytes(to);
    }
    transaction.value = fields[4].toUint();
    transaction.data = fields[5].bytes();
    return SignedTransaction(std::move(transaction), fields[6].toUint(), fields[7].toUint(),
                             fields[8].toUint());
}

std::optional<quint64> SignedTransaction::chainId() const {
    if (m_v == 27 || m_v == 28) {
        return std::nullopt;
    }
    if (m_v < 35) {
        throw Error(Error::Kind::InvalidArgument, u"invalid signature: v = "_s + toDecimal(m_v) +
                                                      u" is neither 27/28 nor EIP-155"_s);
    }
    return toUint64((m_v - 35) / 2);
}

QByteArray SignedTransaction::raw() const {
    QList<RlpItem> fields = detail::unsignedFields(m_transaction);
    fields.append(RlpItem::fromUint(m_v));
    fields.append(RlpItem::fromUint(m_r));
    fields.append(RlpItem::fromUint(m_s));
    return RlpItem::fromList(std::move(fields)).encode();
}

QByteArray SignedTransaction::hash() const {
    return keccak256(raw());
}

Address SignedTransaction::sender() const {
    const std::optional<quint64> chain = chainId();
    RecoverableSignature signature;
    QByteArray digest;
    if (chain) {
        signature.recoveryId = static_cast<int>(toUint64((m_v - 35) % 2));
        digest = m_transaction.signingHash(*chain);
    } else {
        signature.recoveryId = static_cast<int>(toUint64(m_v - 27));
        digest = keccak256(RlpItem::fromList(detail::unsignedFields(m_transaction)).encode());
    }
    const QByteArray r = toBigEndian(m_r);
    const QByteArray s = toBigEndian(m_s);
    std::copy(r.begin(), r.end(), signature.r.begin());
    std::copy(s.begin(), s.end(), signature.s.begin());
    return signature.recoverSigner(digest);
}

} // namespace evm
