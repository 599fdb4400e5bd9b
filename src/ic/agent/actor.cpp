#include "ic/agent/actor.h"

#include "ic/candid/decoder.h"
#include "ic/candid/encoder.h"
#include "ic/candid/fields_method.h"
#include "ic/error.h"

namespace ic {

namespace {

Error methodNotFound(const QString& methodName) {
    return Error(ErrorKind::MethodNotFound, u"Method " + methodName + u" not found in IDL");
}

QCoro::Task<candid::Value> callThrough(std::shared_ptr<const candid::ServiceDescription> service,
                                       std::shared_ptr<Agent> agent, Principal canisterId,
                                       QString methodName, std::vector<candid::Value> arguments) {
    const candid::Method* method = service->findMethod(methodName);
    if (method == nullptr) {
        throw methodNotFound(methodName);
    }
    const QByteArray encoded =
        candid::encodeArguments(service->types(), method->arguments, arguments);
    const QByteArray reply = co_await agent->update(canisterId, methodName, encoded);
    std::vector<candid::Value> results =
        candid::decodeArguments(reply, service->types(), method->results);
    if (results.empty()) {
        co_return candid::Value();
    }
    if (results.size() == 1) {
        co_return std::move(results.front());
    }
    co_return candid::Value(candid::Vector(std::move(results)));
}

} // namespace

Actor::Actor(std::shared_ptr<const candid::ServiceDescription> service,
             std::shared_ptr<Agent> agent, Principal canisterId)
    : m_service(std::move(service))
    , m_agent(std::move(agent))
    , m_canisterId(std::move(canisterId)) {
    if (!m_service || !m_agent) {
        throw Error(ErrorKind::InvalidInput,
                    QStringLiteral("An actor needs a service description and an agent"));
    }
}

Actor Actor::withFieldsMethod(std::shared_ptr<Agent> agent, Principal canisterId) {
    // The description is a process-wide constant: share it without owning it.
    std::shared_ptr<const candid::ServiceDescription> service(std::shared_ptr<void>(),
                                                              &candid::fieldsMethodService());
    return Actor(std::move(service), std::move(agent), std::move(canisterId));
}

QCoro::Task<candid::Value> Actor::call(QString methodName,
                                       std::vector<candid::Value> arguments) const {
    return callThrough(m_service, m_agent, m_canisterId, std::move(methodName),
                       std::move(arguments));
}

} // namespace ic
