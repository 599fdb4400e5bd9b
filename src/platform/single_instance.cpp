#include "platform/single_instance.h"

#include "platform/hand_off_message.h"
#include "single_instance_os.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <cstdio>

namespace norvane::platform {

namespace {

// A hand-off that has not arrived whole by then is dropped.
constexpr std::chrono::seconds handOffReadLimit{10};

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
    if (_lock->tryLock(std::chrono::milliseconds::zero())) {
        listen();
        return Role::Primary;
    }
    if (_lock->error() == QLockFile::LockFailedError) {
        return Role::Secondary;
    }
    // Without a lock there is no single instance, but the client still runs.
    warn(QStringLiteral("Single instance: the lock file cannot be created (error %1)")
             .arg(static_cast<int>(_lock->error())));
    return Role::Primary;
}

void SingleInstance::listen() {
    // Holding the lock, any socket of that name is one left by a crashed instance.
    QLocalServer::removeServer(_serverName);
    if (!_server.listen(_serverName)) {
        warn(u"Single instance: cannot listen for later starts: " + _server.errorString());
    }
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = _server.nextPendingConnection()) {
        auto* received = new QByteArray;
        connect(socket, &QObject::destroyed, socket, [received] { delete received; });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(handOffReadLimit, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, received] {
            received->append(socket->readAll());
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
        });
    }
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

} // namespace norvane::platform
