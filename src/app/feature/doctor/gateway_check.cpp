/*
 * Tries the gateway for real: it opens a WebSocket connection, registers a fresh identity and
 * waits for the greeting. The connection's callbacks write into a shared Outcome, whose first
 * result wins and wakes the coroutine through a queued trigger. The coroutine then closes the
 * connection and words the result, or reports that no answer came in time.
 */
#include "core/async/trigger.h"
#include "core/env/env.h"
#include "core/network/web_socket_connection.h"
#include "feature/doctor/doctor_checks.h"

#include "ic/agent/agent.h"

#include <QCoroSignal>
#include <QJsonObject>
#include <QUrl>

namespace norvane {

namespace {

// The gateway greets an accepted registration on the RPC canister with this message.
const QString greeting = QStringLiteral("Client connect open");

// Registers a throw-away key of a throw-away identity, so the check needs no sign-in and
// leaves the user's own connections alone.
QCoro::Task<CheckResult> handshake(DoctorSetup setup) {
    // The setup lives in the coroutine's frame across the waits, but the environment it points to
    // must outlive the check.
    const AppEnv& env = *setup.env;
    // Agent and connection share this identity, so the principal being registered is the one the
    // agent acts as.
    auto identity = std::make_shared<ic::Ed25519Identity>(ic::Ed25519Identity::generate());
    ic::AgentOptions options;
    options.host = QUrl(env.icApiScheme() + QStringLiteral("://") + env.icApiHost());
    options.rootKey = QByteArray::fromHex(env.icRootKey().toLatin1());
    options.identity = identity;
    options.timings.requestTimeout = setup.networkTimeout;
    // A single attempt keeps the call within the time the check allows.
    options.timings.maxRetries = 0;
    const auto agent = ic::Agent::create(std::move(options));

    // Only the first result counts: a close that follows the greeting cannot turn a pass into a
    // failure.
    struct Outcome {
        Trigger ended;
        std::optional<CheckResult> result;
        void settle(CheckResult value) {
            if (!result) {
                result = std::move(value);
                // From the event loop, not inside the connection's own handler.
                QMetaObject::invokeMethod(&ended, &Trigger::fire, Qt::QueuedConnection);
            }
        }
    };
    // The callbacks share ownership, so one that runs after the coroutine has ended still writes
    // to a live object.
    auto outcome = std::make_shared<Outcome>();
    auto* connection = new WebSocketConnection(
        QUrl(env.gatewayUrl()), env.rpcCanisterId(), agent, identity,
        identity->principal().toText(), QStringLiteral("doctor"),
        [outcome](const QJsonObject& message) {
            // Other messages are ignored and leave the wait running.
            if (message.value(QStringLiteral("message")).toString() == greeting) {
                outcome->settle(
                    CheckResult::passed(QStringLiteral("accepts this node's connection")));
            }
        },
        [outcome](const QString& error) { outcome->settle(CheckResult::failed(error)); },
        [outcome] {
            outcome->settle(CheckResult::failed(
                QStringLiteral("the gateway closed the connection during the handshake")));
        });
    // Deletion goes through the event loop, because the coroutine may end while one of the
    // connection's handlers is still on the stack.
    const std::shared_ptr<WebSocketConnection> owner(
        connection, [](WebSocketConnection* c) { c->deleteLater(); });
    connection->bindEvents();
    const QUrl gateway(env.gatewayUrl());
    co_await connection->onOpen();
    // A result may already be there when opening returns; its signal may be gone by then, and
    // waiting for it would use up the whole time-out.
    if (!outcome->result) {
        co_await qCoro(&outcome->ended, &Trigger::fired, setup.networkTimeout);
    }
    connection->dispose();
    if (!outcome->result) {
        // The user info is cut from the address, so a name or password in the configured URL stays
        // out of the report.
        co_return CheckResult::failed(QStringLiteral("no answer to the registration from ") %
                                      gateway.toString(QUrl::RemoveUserInfo));
    }
    CheckResult result = *outcome->result;
    if (result.verdict == CheckVerdict::pass) {
        result.detail =
            gateway.toString(QUrl::RemoveUserInfo) % QStringLiteral(": ") % result.detail;
    }
    co_return result;
}

} // namespace

// The lambda holds its own copy of the setup, so the caller's may go before the check runs. With
// the default of 10 s the whole check gets 20 s.
DoctorCheck gatewayCheck(const DoctorSetup& setup) {
    // Registration is an update call, then the gateway answers: two waits on the network.
    return {QStringLiteral("gateway"), setup.networkTimeout * 2,
            [setup] { return handshake(setup); },
            QStringLiteral("Check this computer's internet connection and that no firewall or "
                           "proxy blocks WebSocket connections; if both are fine, the network's "
                           "gateway is down just now: try again in a few minutes.")};
}

} // namespace norvane
