#include "feature/app/services/delegation_validation.h"

#include "core/error/norvane_error.h"
#include "core/logger/log.h"
#include "feature/app/services/ic_agent_factory.h"

#include "ic/agent/actor.h"
#include "ic/identity/delegation_identity.h"
#include "ic/identity/delegation_text.h"
#include "ic/identity/ed25519_identity.h"

#include <vector>

namespace norvane {

QCoro::Task<std::optional<InternetIdentityEntity>>
DelegationValidation::validateDelegation(QString publicKeyDerHex, QString seedHex,
                                         QString delegationText) {
    try {
        auto keyPair = std::make_shared<const ic::Ed25519Identity>(
            ic::Ed25519Identity::fromHexTexts(publicKeyDerHex, seedHex));
        ic::DelegationChain chain = ic::decodeDelegationText(delegationText);
        auto identity = std::make_shared<ic::DelegationIdentity>(keyPair, std::move(chain));
        auto agent = IcAgentFactory::createAgent(identity);
        auto actor = IcAgentFactory::createNodeActor(agent);
        std::vector<ic::candid::Value> noArguments;
        const ic::candid::Value caller =
            co_await actor->call(QStringLiteral("whoami"), std::move(noArguments));
        InternetIdentityEntity entity{caller.toPrincipal().toText(), actor, agent, identity};
        co_return entity;
    } catch (const std::exception& e) {
        Log::error(QStringLiteral("Fetch Agent Error: ") % errorText(e), errorTrace(e));
    }
    co_return std::nullopt;
}

} // namespace norvane
