#pragma once

#include "ic/agent/agent_options.h"
#include "ic/certificate/certificate.h"
#include "ic/principal/principal.h"

#include <QByteArray>
#include <QString>
#include <QThread>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;

namespace ic {

// Talks to one Internet Computer host over HTTP: signs requests with its identity,
// makes update calls and verifies every certificate against the root key. All
// operations are coroutines on the caller's event loop; the agent stays alive while
// one of them runs. Errors are thrown as ic::Error (RejectError for rejected calls,
// HttpError for unexpected HTTP answers).
class Agent : public std::enable_shared_from_this<Agent> {
public:
    static std::shared_ptr<Agent> create(AgentOptions options);
    ~Agent();
    Agent(const Agent&) = delete;
    Agent& operator=(const Agent&) = delete;

    // An update call: the synchronous v3 call, falling back to the v2 call with
    // read_state polling; returns the certified reply bytes.
    QCoro::Task<QByteArray> update(Principal canisterId, QString methodName, QByteArray arg);

    // Reads and verifies state paths of a canister's subnet (for example {"time"}).
    QCoro::Task<Certificate> readState(Principal effectiveCanisterId,
                                       std::vector<std::vector<QByteArray>> paths);

    // Sets the clock offset from the certified time of the canister's subnet.
    QCoro::Task<> syncTime(Principal canisterId);

    Principal principal() const;
    std::shared_ptr<const Identity> identity() const { return m_identity; }
    const QUrl& host() const noexcept { return m_options.host; }
    const QByteArray& rootKey() const noexcept { return m_options.rootKey; }
    // Replica time minus local time, in milliseconds (0 until synchronised).
    qint64 clockOffsetMilliseconds() const noexcept { return m_clockOffsetMs; }

private:
    explicit Agent(AgentOptions options);

    qint64 correctedNow() const;
    quint64 nextIngressExpiry() const;
    QUrl endpoint(const QString& path) const;
    QNetworkAccessManager* network();

    QCoro::Task<QByteArray> submitCall(Principal canisterId, QByteArray requestId, QByteArray body);
    QCoro::Task<QByteArray> pollForReply(Principal canisterId, QByteArray requestId);
    QCoro::Task<Certificate> readStateAs(Principal effectiveCanisterId,
                                         std::vector<std::vector<QByteArray>> paths,
                                         std::shared_ptr<const Identity> identity, bool checkTime,
                                         std::optional<quint64> ingressExpiry);
    QCoro::Task<> syncTimeAt(Principal canisterId, std::optional<quint64> ingressExpiry);
    QByteArray replyOrThrow(const Certificate& certificate, const QByteArray& requestId,
                            bool& needsPolling) const;

    AgentOptions m_options;
    std::shared_ptr<const Identity> m_identity;
    // Deleted from the event loop while one runs: an agent may end inside a signal of one of
    // its replies, which the manager would otherwise delete under it.
    struct LaterDeleter {
        void operator()(QObject* object) const {
            if (QThread::currentThread()->loopLevel() > 0) {
                object->deleteLater();
            } else {
                delete object;
            }
        }
    };
    std::unique_ptr<QNetworkAccessManager, LaterDeleter> m_ownNetwork;
    qint64 m_clockOffsetMs = 0;
};

} // namespace ic
