#pragma once

#include "platform/norvane_platform_export.h"

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

class QLocalSocket;

namespace norvane::platform {

// One running instance per user. The first start holds a per-user lock and listens on a
// per-user local socket; a later start finds the lock held and hands its launch link to
// the running instance over that socket. A lock or socket left behind by a crashed
// instance is cleaned up by the next start. The same socket carries commands from the
// command line (see ControlFrame); only processes of this user are served.
class NORVANE_PLATFORM_EXPORT SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        Primary,   // this process is the running instance
        Secondary, // another instance runs: hand over to it
        // The lock cannot be had (see error()): a second instance must not start, as
        // one may run unseen.
        Unavailable,
    };

    explicit SingleInstance(QString key, QObject* parent = nullptr);
    ~SingleInstance() override;

    Role claim();

    // From a second start: gives `link` (may be empty) to the running instance and waits
    // until it has taken it. False, with the reason in error(), when that fails in time.
    bool handOff(const QString& link, std::chrono::milliseconds timeout);

    // The command line's way in, without claiming: sends one request to the running
    // instance and waits for its answer.
    struct Answer {
        enum class Outcome {
            Answered,   // `payload` holds the answer
            NotRunning, // no instance runs
            Failed,     // it runs but did not answer properly in time: see `error`
        };
        Outcome outcome = Outcome::Failed;
        QByteArray payload;
        QString error;
    };
    Answer ask(const QByteArray& request, std::chrono::milliseconds timeout);

    // In the running instance: answers a request. `reply` may be called later, at most
    // once; a request never replied to is dropped with its connection.
    using Reply = std::function<void(const QByteArray& answer)>;
    using RequestHandler = std::function<void(const QByteArray& request, Reply reply)>;
    void setRequestHandler(RequestHandler handler);

    QString error() const { return _error; }
    QString serverName() const { return _serverName; }

Q_SIGNALS:
    // In the running instance: a later start handed over its link (may be empty).
    void handedOff(const QString& link);

private:
    void listen();
    void accept();
    void serve(QLocalSocket* socket);
    void readHandOff(QLocalSocket* socket, QByteArray* received);
    void readRequest(QLocalSocket* socket, QByteArray* received);

    QString _serverName;
    QString _error;
    std::unique_ptr<QLockFile> _lock;
    QLocalServer _server;
    RequestHandler _requestHandler;
};

} // namespace norvane::platform
