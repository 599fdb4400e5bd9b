#pragma once

#include "feature/app/data/entities/internet_identity_entity.h"

#include "core/async/task.h"
#include <QString>
#include <optional>

namespace norvane {

// Proves a delegation received by deep link: the key pair signs a `whoami` call to the
// node canister through the chain, and the replica checks the chain's signatures,
// expiry and targets.
class DelegationValidation {
public:
    // The identity acting for the chain's principal, or none when the chain does not
    // decode or the call fails (logged as "Fetch Agent Error: ...").
    static QCoro::Task<std::optional<InternetIdentityEntity>>
    validateDelegation(QString publicKeyDerHex, QString seedHex, QString delegationText);
};

} // namespace norvane
