#pragma once

#include "ic/identity/delegation_chain.h"
#include "ic/identity/identity.h"

#include <memory>

namespace ic {

// Signs with an inner key that a delegation chain authorises to act for the chain's
// principal: requests carry the chain's public key and its delegations.
class DelegationIdentity final : public Identity {
public:
    DelegationIdentity(std::shared_ptr<const Identity> inner, DelegationChain chain);

    Principal principal() const override;
    std::optional<QByteArray> senderPublicKey() const override { return m_chain.publicKey; }
    QByteArray sign(QByteArrayView message) const override { return m_inner->sign(message); }
    std::optional<cbor::Value> senderDelegation() const override { return m_chain.toCbor(); }

    const DelegationChain& chain() const noexcept { return m_chain; }
    const std::shared_ptr<const Identity>& inner() const noexcept { return m_inner; }

private:
    std::shared_ptr<const Identity> m_inner;
    DelegationChain m_chain;
};

} // namespace ic
