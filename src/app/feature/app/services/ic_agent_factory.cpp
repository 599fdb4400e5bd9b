#include "feature/app/services/ic_agent_factory.h"

#include "core/env/env.h"
#include "core/error/norvane_error.h"

#include "ic/agent/actor.h"
#include "ic/agent/agent.h"
#include "ic/principal/principal.h"

#include <QUrl>

namespace norvane {

std::shared_ptr<ic::Agent>
IcAgentFactory::createAgent(std::shared_ptr<const ic::Identity> identity) {
    const AppEnv& env = appEnv();
    ic::AgentOptions options;
    options.host = QUrl(env.icApiScheme() + u"://" + env.icApiHost());
    if (!options.host.isValid() || options.host.host().isEmpty()) {
        throw NorvaneError(QStringLiteral("The Internet Computer host is not a valid address"));
    }
    options.rootKey = QByteArray::fromHex(env.icRootKey().toLatin1());
    if (options.rootKey.isEmpty()) {
        throw NorvaneError(QStringLiteral("The Internet Computer root key is missing"));
    }
    options.identity = std::move(identity);
    return ic::Agent::create(std::move(options));
}

std::shared_ptr<ic::Actor> IcAgentFactory::createNodeActor(std::shared_ptr<ic::Agent> agent) {
    return std::make_shared<ic::Actor>(ic::Actor::withFieldsMethod(
        std::move(agent), ic::Principal::fromText(appEnv().nodeCanisterId())));
}

} // namespace norvane
