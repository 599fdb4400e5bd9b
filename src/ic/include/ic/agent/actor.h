#pragma once

#include "ic/agent/agent.h"
#include "ic/candid/service_description.h"
#include "ic/candid/value.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

namespace ic {

// A canister as seen through a service description: methods called by name with
// Candid values, replies decoded by the method's result types.
class Actor {
public:
    Actor(std::shared_ptr<const candid::ServiceDescription> service, std::shared_ptr<Agent> agent,
          Principal canisterId);

    // An actor with the built-in FieldsMethod.idl description.
    static Actor withFieldsMethod(std::shared_ptr<Agent> agent, Principal canisterId);

    // The method, or nullptr when the description has none of that name.
    const candid::Method* findMethod(QStringView name) const { return m_service->findMethod(name); }

    // Calls the method with its arguments in declared order. Returns the single
    // result, null for none, a vector for several. Throws ic::Error of kind
    // MethodNotFound ("Method <name> not found in IDL") for an unknown method, Encode
    // for arguments that do not fit, and whatever the agent throws.
    QCoro::Task<candid::Value> call(QString methodName, std::vector<candid::Value> arguments) const;

    const candid::ServiceDescription& service() const noexcept { return *m_service; }
    const std::shared_ptr<Agent>& agent() const noexcept { return m_agent; }
    const Principal& canisterId() const noexcept { return m_canisterId; }

private:
    std::shared_ptr<const candid::ServiceDescription> m_service;
    std::shared_ptr<Agent> m_agent;
    Principal m_canisterId;
};

} // namespace ic
