#include "ic/identity/delegation_identity.h"

#include "ic/error.h"

namespace ic {

DelegationIdentity::DelegationIdentity(std::shared_ptr<const Identity> inner, DelegationChain chain)
    : m_inner(std::move(inner))
    , m_chain(std::move(chain)) {
    if (!m_inner) {
        throw Error(ErrorKind::InvalidInput,
                    QStringLiteral("A delegation identity needs a signing key"));
    }
}

Principal DelegationIdentity::principal() const {
    return Principal::selfAuthenticating(m_chain.publicKey);
}

} // namespace ic
