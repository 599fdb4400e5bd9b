#pragma once

#include "ic/identity/identity.h"

namespace ic {

// The anonymous sender (principal "2vxsx-fae"): requests carry no key and no signature.
class AnonymousIdentity final : public Identity {
public:
    Principal principal() const override { return Principal::anonymous(); }
    std::optional<QByteArray> senderPublicKey() const override { return std::nullopt; }
    QByteArray sign(QByteArrayView) const override { return {}; }
};

} // namespace ic
