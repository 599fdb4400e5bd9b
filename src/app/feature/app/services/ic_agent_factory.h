#pragma once

#include <memory>

namespace ic {
class Actor;
class Agent;
class Identity;
} // namespace ic

namespace norvane {

// Agents and actors of the signed-in user, for the configured Internet Computer host.
class IcAgentFactory {
public:
    // An agent that signs with `identity` and checks certificates against the
    // configured root key.
    static std::shared_ptr<ic::Agent> createAgent(std::shared_ptr<const ic::Identity> identity);
    // The node canister's actor on `agent`.
    static std::shared_ptr<ic::Actor> createNodeActor(std::shared_ptr<ic::Agent> agent);
};

} // namespace norvane
