#pragma once

#include <QString>
#include <memory>

namespace ic {
class Actor;
class Agent;
class DelegationIdentity;
class Ed25519Identity;
} // namespace ic

namespace norvane {

// The signed-in Internet Computer identity: principal text, node canister actor, the
// agent that signs as this user, and the delegation identity after a deep-link sign-in.
struct InternetIdentityEntity {
    QString principalId;
    std::shared_ptr<ic::Actor> actor{};
    std::shared_ptr<ic::Agent> agent{};
    std::shared_ptr<ic::DelegationIdentity> identity{};

    bool operator==(const InternetIdentityEntity&) const = default;
};

} // namespace norvane
