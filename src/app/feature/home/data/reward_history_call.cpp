#include "feature/home/data/reward_history_call.h"

#include "core/env/env.h"
#include "core/error/norvane_error.h"

#if __has_include("ic/agent/actor.h")
#include "ic/agent/actor.h"
#include "ic/candid/value_json.h"
#include "ic/principal/principal.h"
#define NORVANE_HAS_IC_AGENT 1
#endif

#include <vector>

namespace norvane {

QCoro::Task<QJsonValue> getUserRewardHistory(InternetIdentityEntity identity) {
#ifdef NORVANE_HAS_IC_AGENT
    if (!identity.agent) {
        throw NorvaneError(QStringLiteral("The signed-in identity has no agent"));
    }
    const ic::Actor actor = ic::Actor::withFieldsMethod(
        identity.agent, ic::Principal::fromText(appEnv().nodeCanisterId()));
    if (!actor.findMethod(u"getUserRewardHistory")) {
        co_return QJsonValue();
    }
    std::vector<ic::candid::Value> arguments;
    arguments.emplace_back(identity.principalId);
    const ic::candid::Value answer =
        co_await actor.call(QStringLiteral("getUserRewardHistory"), std::move(arguments));
    co_return ic::candid::toJson(answer);
#else
    Q_UNUSED(identity);
    throw NorvaneError(QStringLiteral("The reward history needs the Internet Computer agent, "
                                      "which is not part of this build"));
    co_return QJsonValue();
#endif
}

} // namespace norvane
