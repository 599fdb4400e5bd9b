#pragma once

#include "core/async/task.h"
#include "core/network/websocket/incoming_frame_reader.h"
#include <evm/serial_queue.h>

#include "ic/agent/agent.h"
#include "ic/big_int.h"
#include "ic/identity/ed25519_identity.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWebSocket;

namespace norvane {

// One signed, sequenced connection to a canister through the network's WebSocket
// gateway. Registers its own key with the canister, announces itself with a signed
// registration frame, then sends signed messages numbered 0, 1, 2, ... and accepts
// incoming messages only in unbroken order. Used once: a reconnection is a new object.
class WebSocketConnection : public QObject {
    Q_OBJECT
public:
    using MessageHandler = std::function<void(const QJsonObject& message)>;
    using ErrorHandler = std::function<void(const QString& error)>;
    using CloseHandler = std::function<void()>;

    // Opens the channel to the configured gateway.
    WebSocketConnection(QString canisterId, std::shared_ptr<ic::Agent> agent,
                        std::shared_ptr<ic::Ed25519Identity> identity, QString userPrincipalId,
                        QString label, MessageHandler onMessage, ErrorHandler onError,
                        CloseHandler onClose, QObject* parent = nullptr);
    // The same, to the gateway at `gatewayUrl`.
    WebSocketConnection(QUrl gatewayUrl, QString canisterId, std::shared_ptr<ic::Agent> agent,
                        std::shared_ptr<ic::Ed25519Identity> identity, QString userPrincipalId,
                        QString label, MessageHandler onMessage, ErrorHandler onError,
                        CloseHandler onClose, QObject* parent = nullptr);
    ~WebSocketConnection() override;

    // Subscribes to the channel's frames, errors and end. Throws when the channel
    // could not be created.
    void bindEvents();
    // Registers the key with the canister and sends the registration frame. Never
    // throws: failures are logged and reported to the error handler.
    QCoro::Task<void> onOpen();
    // Builds, signs and sends one message frame. Sends run one after another, so each
    // carries its own sequence number. nodeClientId: 0 by default; std::nullopt sends
    // null. Throws before registration.
    QCoro::Task<void> sendMakeMessage(QString data, QString text,
                                      std::optional<ic::BigInt> nodeClientId = ic::BigInt(0),
                                      bool showLog = true);
    // Sends the bytes as one binary frame (held until the handshake completes) and
    // counts it.
    void sendMessage(const QByteArray& bytes);

    // The client id from registration; throws before it.
    ic::BigInt clientId() const;
    bool isConnected() const { return _isConnected; }
    bool isDisposed() const { return _isDisposed; }
    // Closes the channel with code 1001; the close handler is not called for it.
    void dispose();

    // Sequence number of the next outgoing message.
    quint64 sequenceNum() const { return _sequenceNum; }
    // Sequence number expected in the next incoming message.
    quint64 incomingSequenceNum() const { return _incoming.expected(); }

private:
    void _initialize();
    void _onMessage(const QByteArray& frame);
    void _onError(const QString& error);
    void _onClose();
    void _flushPendingFrames();

    QUrl _gatewayUrl;
    QString _canisterId;
    std::shared_ptr<ic::Agent> _agent;
    std::shared_ptr<ic::Ed25519Identity> _identity;
    QString _userPrincipalId;
    QString _label;
    MessageHandler _onMessageHandler;
    ErrorHandler _onErrorHandler;
    CloseHandler _onCloseHandler;

    QPointer<QWebSocket> _channel;
    std::optional<QString> _initializeError;
    std::optional<ic::BigInt> _clientId;
    IncomingFrameReader _incoming;
    quint64 _sequenceNum = 0;
    bool _isConnected = false;
    bool _isDisposed = false;
    bool _streamFailed = false;
    std::vector<QByteArray> _pendingFrames;
    std::vector<QMetaObject::Connection> _subscriptions;
    // Shared with running sends, so a send that outlives the connection can still
    // release its turn.
    std::shared_ptr<evm::SerialQueue> _sendQueue = std::make_shared<evm::SerialQueue>();
};

} // namespace norvane
