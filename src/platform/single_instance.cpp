#include "platform/single_instance.h"

#include "platform/control_frame.h"
#include "platform/hand_off_message.h"
#include "single_instance_os.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace norvane::platform {

namespace {

// A message that has not arrived whole by then is dropped.
constexpr std::chrono::seconds messageReadLimit{10};
// A command is answered by then or dropped.
constexpr std::chrono::minutes answerLimit{5};
// How long the command line keeps trying while a lock shows an instance that may still be
// starting (or one that crashed).
constexpr std::chrono::seconds startingInstanceLimit{3};

const QString connectionLimitName = QStringLiteral("connectionLimit");

constexpr qsizetype handOffMessageBytes = 4 + HandOffMessage::maxLinkBytes;
constexpr qsizetype requestMessageBytes = ControlFrame::headerBytes + ControlFrame::maxRequestBytes;
constexpr qsizetype largestMessageBytes = std::max(handOffMessageBytes, requestMessageBytes);

void warn(const QString& text) {
    std::fprintf(stderr, "%s\n", qUtf8Printable(text));
    std::fflush(stderr);
}

} // namespace

SingleInstance::SingleInstance(QString key, QObject* parent)
    : QObject(parent)
    , _serverName(single_instance_os::serverName(key))
    , _lock(std::make_unique<QLockFile>(single_instance_os::lockFilePath(key))) {
    // Only a dead owner makes the lock stale, never its age: the instance runs for long.
    _lock->setStaleLockTime(std::chrono::milliseconds::zero());
    _server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

SingleInstance::~SingleInstance() {
    _server.close();
    _lock->unlock();
}

SingleInstance::Role SingleInstance::claim() {
    if (_lock->fileName().isEmpty()) {
        _error = QStringLiteral("there is no private runtime folder for the lock");
        return Role::Unavailable;
    }
    if (_lock->tryLock(std::chrono::milliseconds::zero())) {
        listen();
        return Role::Primary;
    }
    if (_lock->error() == QLockFile::LockFailedError) {
        return Role::Secondary;
    }
    _error = QStringLiteral("the lock file %1 cannot be created (error %2)")
                 .arg(_lock->fileName())
                 .arg(static_cast<int>(_lock->error()));
    return Role::Unavailable;
}

void SingleInstance::listen() {
    // Holding the lock, any socket of that name is one left by a crashed instance.
    QLocalServer::removeServer(_serverName);
    if (!_server.listen(_serverName)) {
        warn(u"Single instance: cannot listen for later starts: " + _server.errorString());
    }
}

void SingleInstance::setRequestHandler(RequestHandler handler) {
    _requestHandler = std::move(handler);
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = _server.nextPendingConnection()) {
        serve(socket);
    }
}

void SingleInstance::serve(QLocalSocket* socket) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!single_instance_os::peerIsThisUser(*socket)) {
        warn(QStringLiteral("Single instance: refused a connection of another user"));
        socket->abort();
        return;
    }
    // Nothing is read beyond the longest message, and nothing waits for it forever.
    socket->setReadBufferSize(largestMessageBytes);
    auto* received = new QByteArray;
    connect(socket, &QObject::destroyed, socket, [received] { delete received; });
    auto* limit = new QTimer(socket);
    limit->setObjectName(connectionLimitName);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, socket, [socket] {
        warn(QStringLiteral("Single instance: dropped a connection that did not finish in time"));
        socket->abort();
    });
    limit->start(messageReadLimit);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, received] {
        char kind = 0;
        if (!received->isEmpty()) {
            kind = received->front();
        } else if (socket->peek(&kind, 1) != 1) {
            return;
        }
        if (kind == 0) {
            readHandOff(socket, received);
        } else if (kind == static_cast<char>(ControlFrame::Kind::Request)) {
            readRequest(socket, received);
        } else {
            warn(QStringLiteral("Single instance: ignored a message of unknown kind"));
            socket->abort();
        }
    });
}

void SingleInstance::readHandOff(QLocalSocket* socket, QByteArray* received) {
    received->append(socket->read(handOffMessageBytes - received->size()));
    const HandOffMessage::Decoded message = HandOffMessage::decode(*received);
    switch (message.status) {
    case HandOffMessage::Status::Incomplete:
        return;
    case HandOffMessage::Status::Invalid:
        warn(u"Single instance: ignored a hand-off: " + message.error);
        socket->abort();
        return;
    case HandOffMessage::Status::Complete:
        socket->disconnect(this);
        Q_EMIT handedOff(message.link);
        socket->putChar(HandOffMessage::acknowledgement);
        socket->disconnectFromServer();
        return;
    }
}

void SingleInstance::readRequest(QLocalSocket* socket, QByteArray* received) {
    received->append(socket->read(requestMessageBytes - received->size()));
    const ControlFrame::Decoded frame =
        ControlFrame::decode(ControlFrame::Kind::Request, *received);
    switch (frame.status) {
    case ControlFrame::Status::Incomplete:
        return;
    case ControlFrame::Status::Invalid:
        warn(u"Single instance: ignored a command: " + frame.error);
        socket->abort();
        return;
    case ControlFrame::Status::Complete:
        break;
    }
    socket->disconnect(this);
    if (!_requestHandler) {
        socket->abort();
        return;
    }
    // From here the command's own deadline applies; this one only ends a command that
    // somehow never answers.
    if (auto* limit = socket->findChild<QTimer*>(connectionLimitName)) {
        limit->start(answerLimit);
    }
    const QPointer<QLocalSocket> connection(socket);
    _requestHandler(frame.payload, [connection](const QByteArray& answer) {
        if (!connection || connection->state() != QLocalSocket::ConnectedState) {
            return;
        }
        const std::optional<QByteArray> encoded =
            ControlFrame::encode(ControlFrame::Kind::Answer, answer);
        if (!encoded) {
            warn(QStringLiteral("Single instance: an answer was too long to send"));
            connection->abort();
            return;
        }
        connection->write(*encoded);
        // Out now: the answer to a quit must not wait for an event loop that is ending.
        connection->flush();
        connection->disconnectFromServer();
    });
}

bool SingleInstance::handOff(const QString& link, std::chrono::milliseconds timeout) {
    const std::optional<QByteArray> message = HandOffMessage::encode(link);
    if (!message) {
        _error = QStringLiteral("The link is too long to hand over");
        return false;
    }
    const QDeadlineTimer deadline(timeout);
    const auto remaining = [&deadline] {
        return static_cast<int>(deadline.remainingTime());
    };
    QLocalSocket socket;
    // The running instance may still be starting and not listen yet.
    for (;;) {
        socket.connectToServer(_serverName);
        if (socket.waitForConnected(remaining())) {
            break;
        }
        if (deadline.hasExpired()) {
            _error = u"The running instance cannot be reached: " + socket.errorString();
            return false;
        }
        QThread::msleep(100);
    }
    single_instance_os::allowToTakeForeground(socket);
    socket.write(*message);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(remaining())) {
            _error = u"The link could not be sent: " + socket.errorString();
            return false;
        }
    }
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(remaining())) {
            _error = QStringLiteral("The running instance did not confirm the hand-off");
            return false;
        }
    }
    char answer = 0;
    socket.getChar(&answer);
    if (answer != HandOffMessage::acknowledgement) {
        _error = QStringLiteral("The running instance gave an unexpected answer");
        return false;
    }
    return true;
}

SingleInstance::Answer SingleInstance::ask(const QByteArray& request,
                                           std::chrono::milliseconds timeout) {
    using Outcome = Answer::Outcome;
    const auto failed = [](QString error) {
        return Answer{Outcome::Failed, {}, std::move(error)};
    };
    const std::optional<QByteArray> frame =
        ControlFrame::encode(ControlFrame::Kind::Request, request);
    if (!frame) {
        return failed(QStringLiteral("The command is too long"));
    }
    const QDeadlineTimer deadline(timeout);
    const QDeadlineTimer startingDeadline(std::min<std::chrono::milliseconds>(
        timeout, std::chrono::duration_cast<std::chrono::milliseconds>(startingInstanceLimit)));
    const auto remaining = [&deadline] {
        return static_cast<int>(deadline.remainingTime());
    };
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(_serverName);
        if (socket.waitForConnected(remaining())) {
            break;
        }
        // No lock: nothing runs. A lock without a listener: an instance that is starting,
        // or one that crashed; only the first is worth a short wait.
        if (!QFile::exists(_lock->fileName()) || startingDeadline.hasExpired()) {
            return {Outcome::NotRunning, {}, socket.errorString()};
        }
        QThread::msleep(100);
    }
    if (!single_instance_os::peerIsThisUser(socket)) {
        return failed(QStringLiteral("The socket belongs to another user"));
    }
    socket.write(*frame);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(remaining())) {
            return failed(u"The command could not be sent: " + socket.errorString());
        }
    }
    QByteArray received;
    constexpr qsizetype answerFrameBytes = ControlFrame::headerBytes + ControlFrame::maxAnswerBytes;
    for (;;) {
        received.append(socket.read(answerFrameBytes - received.size()));
        const ControlFrame::Decoded answer =
            ControlFrame::decode(ControlFrame::Kind::Answer, received);
        if (answer.status == ControlFrame::Status::Complete) {
            return {Outcome::Answered, answer.payload, {}};
        }
        if (answer.status == ControlFrame::Status::Invalid) {
            return failed(u"The running instance gave an unexpected answer: " + answer.error);
        }
        if (socket.bytesAvailable() > 0) {
            continue;
        }
        if (socket.state() != QLocalSocket::ConnectedState) {
            return failed(QStringLiteral("The running instance closed the connection unanswered"));
        }
        if (!socket.waitForReadyRead(remaining())) {
            return failed(deadline.hasExpired()
                              ? QStringLiteral("The running instance did not answer in time")
                              : u"The running instance closed the connection: " +
                                    socket.errorString());
        }
    }
}

} // namespace norvane::platform
