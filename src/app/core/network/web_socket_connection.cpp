#include "core/network/web_socket_connection.h"

#include "core/env/env.h"
#include "core/error/norvane_error.h"
#include "core/logger/log.h"
#include "core/network/websocket/gateway_frames.h"

#include "ic/agent/actor.h"
#include "ic/candid/value.h"
#include "ic/principal/principal.h"

#include <QCoroFuture>
#include <QScopeGuard>
#include <QWebSocket>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <openssl/crypto.h>

namespace norvane {

namespace {

// Far above any frame the gateway sends; a longer one closes the connection.
constexpr quint64 maxIncomingMessageBytes = 4 * 1024 * 1024;

struct Signature {
    QByteArray bytes;
    QString error;
};

// Signs on a worker thread, so the event loop keeps running meanwhile.
QCoro::Task<QByteArray> sign(std::shared_ptr<ic::Ed25519Identity> identity, QByteArray bytes) {
    QFuture<Signature> future = QtConcurrent::run([identity, bytes]() -> Signature {
        // The thread is one of Qt's shared pool: the state OpenSSL keeps for it (its error
        // queue) is released here rather than when the thread ends, which at program exit
        // may come after OpenSSL has shut down and so never frees it.
        const auto releaseThreadState = qScopeGuard([] { OPENSSL_thread_stop(); });
        try {
            return {identity->sign(bytes), {}};
        } catch (const std::exception& e) {
            return {{}, errorText(e)};
        }
    });
    const Signature signature = co_await future;
    if (!signature.error.isEmpty()) {
        throw NorvaneError(signature.error);
    }
    co_return signature.bytes;
}

quint64 nowMicros() {
    using namespace std::chrono;
    return static_cast<quint64>(
        duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
}

} // namespace

WebSocketConnection::WebSocketConnection(QString canisterId, std::shared_ptr<ic::Agent> agent,
                                         std::shared_ptr<ic::Ed25519Identity> identity,
                                         QString userPrincipalId, QString label,
                                         MessageHandler onMessage, ErrorHandler onError,
                                         CloseHandler onClose, QObject* parent)
    : WebSocketConnection(QUrl(appEnv().gatewayUrl()), std::move(canisterId), std::move(agent),
                          std::move(identity), std::move(userPrincipalId), std::move(label),
                          std::move(onMessage), std::move(onError), std::move(onClose), parent) {}

WebSocketConnection::WebSocketConnection(QUrl gatewayUrl, QString canisterId,
                                         std::shared_ptr<ic::Agent> agent,
                                         std::shared_ptr<ic::Ed25519Identity> identity,
                                         QString userPrincipalId, QString label,
                                         MessageHandler onMessage, ErrorHandler onError,
                                         CloseHandler onClose, QObject* parent)
    : QObject(parent)
    , _gatewayUrl(std::move(gatewayUrl))
    , _canisterId(std::move(canisterId))
    , _agent(std::move(agent))
    , _identity(std::move(identity))
    , _userPrincipalId(std::move(userPrincipalId))
    , _label(std::move(label))
    , _onMessageHandler(std::move(onMessage))
    , _onErrorHandler(std::move(onError))
    , _onCloseHandler(std::move(onClose)) {
    _initialize();
}

WebSocketConnection::~WebSocketConnection() {
    for (const auto& subscription : _subscriptions) {
        disconnect(subscription);
    }
}

void WebSocketConnection::_initialize() {
    _isDisposed = false;
    const QString scheme = _gatewayUrl.scheme();
    if (!_gatewayUrl.isValid() || (scheme != u"ws" && scheme != u"wss")) {
        _initializeError = QStringLiteral("Not a WebSocket address: ") % _gatewayUrl.toString();
        Log::error(QStringLiteral("Error in _initialize: ") % *_initializeError,
                   currentStackTrace());
        return;
    }
    _channel = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    // Qt takes messages of up to 2 GiB by default.
    _channel->setMaxAllowedIncomingMessageSize(maxIncomingMessageBytes);
    _channel->setMaxAllowedIncomingFrameSize(maxIncomingMessageBytes);
    connect(_channel, &QWebSocket::connected, this, &WebSocketConnection::_flushPendingFrames);
    _channel->open(_gatewayUrl);
}

void WebSocketConnection::bindEvents() {
    if (!_channel) {
        throw NorvaneError(_initializeError.value_or(QStringLiteral("The channel is closed")));
    }
    if (!_subscriptions.empty()) {
        return;
    }
    _subscriptions.push_back(connect(_channel, &QWebSocket::binaryMessageReceived, this,
                                     &WebSocketConnection::_onMessage));
    // Text frames carry nothing the client reads (Candid "DIDL" or anything else):
    // they are dropped without a log line.
    _subscriptions.push_back(
        connect(_channel, &QWebSocket::textMessageReceived, this, [](const QString&) {}));
    _subscriptions.push_back(connect(_channel, &QWebSocket::disconnected, this, [this] {
        // A failed connect reports its end before its error: decide once both
        // have been delivered.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!_streamFailed) {
                    _onClose();
                }
            },
            Qt::QueuedConnection);
    }));
    _subscriptions.push_back(connect(
        _channel, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
        [this](QAbstractSocket::SocketError error) {
            // A registered connection whose peer ends the stream without a close frame (a
            // path that died) has ended, not failed: the end of the stream follows.
            if (error == QAbstractSocket::RemoteHostClosedError && _isConnected) {
                return;
            }
            // The stream ends with its first error: no end-of-stream call follows.
            _streamFailed = true;
            for (const auto& subscription : _subscriptions) {
                disconnect(subscription);
            }
            _onError(_channel ? _channel->errorString() : QStringLiteral("Connection error"));
        }));
}

QCoro::Task<void> WebSocketConnection::onOpen() {
    QPointer<WebSocketConnection> self(this);
    std::optional<QString> failure;
    QString trace;
    try {
        if (!_agent || !_identity) {
            throw NorvaneError(QStringLiteral("The connection has no agent or no identity"));
        }
        const ic::Actor actor =
            ic::Actor::withFieldsMethod(_agent, ic::Principal::fromText(_canisterId));
        std::vector<ic::candid::Value> arguments;
        arguments.emplace_back(_identity->rawPublicKey());
        const ic::candid::Value answer =
            co_await actor.call(QStringLiteral("ws_register"), std::move(arguments));
        if (!self) {
            co_return;
        }
        const ic::BigInt clientId = answer.toBigInt();
        _sequenceNum = 0;
        const QByteArray content =
            gateway::encodeRegistrationContent(clientId, _canisterId, _userPrincipalId);
        QCoro::Task<QByteArray> signing = sign(_identity, content);
        const QByteArray signature = co_await std::move(signing);
        if (!self) {
            co_return;
        }
        sendMessage(gateway::encodeRegistrationFrame(content, signature));
        _clientId = clientId;
        _sequenceNum = 0;
        _isConnected = true;
    } catch (const std::exception& e) {
        failure = errorText(e);
        trace = errorTrace(e);
    }
    if (failure && self) {
        Log::error(QStringLiteral("Error in _onOpen: ") % *failure, trace);
        if (_onErrorHandler) {
            _onErrorHandler(*failure);
        }
    }
}

QCoro::Task<void> WebSocketConnection::sendMakeMessage(QString data, QString text,
                                                       std::optional<ic::BigInt> nodeClientId,
                                                       bool showLog) {
    if (showLog) {
        Log::info(_label % QStringLiteral(" Sending message to canister:\nText: ") % text %
                  QStringLiteral("\nData: ") % data);
    }
    if (!_clientId) {
        throw NorvaneError(_label % QStringLiteral(" connection is not registered"));
    }
    QPointer<WebSocketConnection> self(this);
    // One send at a time: the sequence number taken here is the one sendMessage counts.
    const std::shared_ptr<evm::SerialQueue> queue = _sendQueue;
    // Named before the wait: GCC 12 mishandles a temporary awaiter here and the turn
    // could end before the send.
    evm::SerialQueue::LockAwaiter waitForTurn = queue->lock();
    const evm::SerialQueue::Guard turn = co_await waitForTurn;
    if (!self) {
        co_return;
    }
    const QByteArray message =
        gateway::encodeApplicationMessage(text, data, _userPrincipalId, nodeClientId);
    const QByteArray content =
        gateway::encodeMessageContent(*_clientId, _sequenceNum, nowMicros(), message);
    QCoro::Task<QByteArray> signing = sign(_identity, content);
    const QByteArray signature = co_await std::move(signing);
    if (!self) {
        co_return;
    }
    sendMessage(gateway::encodeMessageFrame(content, signature));
}

void WebSocketConnection::sendMessage(const QByteArray& bytes) {
    if (_channel && !_isDisposed) {
        const QAbstractSocket::SocketState state = _channel->state();
        if (state == QAbstractSocket::ConnectedState) {
            _channel->sendBinaryMessage(bytes);
        } else if (state != QAbstractSocket::UnconnectedState) {
            // Before the handshake completes; sent in order once it does.
            _pendingFrames.push_back(bytes);
        }
    }
    ++_sequenceNum;
}

void WebSocketConnection::_flushPendingFrames() {
    std::vector<QByteArray> frames;
    frames.swap(_pendingFrames);
    for (const QByteArray& frame : frames) {
        if (_channel) {
            _channel->sendBinaryMessage(frame);
        }
    }
}

ic::BigInt WebSocketConnection::clientId() const {
    if (!_clientId) {
        throw NorvaneError(_label % QStringLiteral(" connection has no client id yet"));
    }
    return *_clientId;
}

void WebSocketConnection::dispose() {
    _isDisposed = true;
    _pendingFrames.clear();
    if (_channel) {
        _channel->close(QWebSocketProtocol::CloseCodeGoingAway);
    }
}

void WebSocketConnection::_onMessage(const QByteArray& frame) {
    // A connection the client closed itself reports nothing more.
    if (_isDisposed) {
        return;
    }
    IncomingFrameReader::Result result = _incoming.read(frame);
    if (result.kind == IncomingFrameReader::Result::Kind::Dropped) {
        return;
    }
    if (result.description) {
        Log::debug(_label % QStringLiteral(": Websocket message - ") % *result.description);
    }
    if (result.kind == IncomingFrameReader::Result::Kind::Unreadable) {
        Log::error(QStringLiteral("Error reading ws message: ") % result.error, result.trace);
        return;
    }
    // Last step: the handler may dispose of this connection.
    if (_onMessageHandler) {
        _onMessageHandler(result.message);
    }
}

void WebSocketConnection::_onError(const QString& error) {
    _isConnected = false;
    // A connection the client closed itself reports nothing more.
    if (_isDisposed) {
        return;
    }
    if (_onErrorHandler) {
        _onErrorHandler(error);
    }
}

void WebSocketConnection::_onClose() {
    _isConnected = false;
    if (!_isDisposed && _onCloseHandler) {
        _onCloseHandler();
    }
}

} // namespace norvane
