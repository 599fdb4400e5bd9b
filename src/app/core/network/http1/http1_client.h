#pragma once

#include "core/async/task.h"
#include "core/network/http1/http1_request.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <chrono>
#include <memory>
#include <unordered_map>

class QSslSocket;

namespace norvane {

struct Http1Answer {
    int statusCode = 0;
    QByteArray reasonPhrase;
    Http1HeaderList headers;
    QByteArray body;
};

// Why an exchange failed; `connectTimedOut` when the connection, its TLS handshake or
// sending the request took longer than the connect limit.
struct Http1Failure {
    bool connectTimedOut = false;
    QString message;
};

// An HTTP/1.1 client that reads each answer's framing itself, so that an answer cut off by
// the connection is a failure (Qt's own client reports some of them as complete). Follows
// redirects as Qt's client does by default (never from https to http, at most 5), keeps one
// idle connection per origin for the next GET, and verifies TLS peers. The connect limit
// covers name lookup, connecting, the TLS handshake and sending the request; once the
// request is out the answer may take as long as it takes. Throws Http1Failure.
class Http1Client {
public:
    explicit Http1Client(std::chrono::milliseconds connectLimit);
    ~Http1Client();
    Http1Client(const Http1Client&) = delete;
    Http1Client& operator=(const Http1Client&) = delete;

    QCoro::Task<Http1Answer> send(Http1Request request);

private:
    struct SocketDeleter {
        void operator()(QSslSocket* socket) const;
    };
    using Socket = std::unique_ptr<QSslSocket, SocketDeleter>;
    struct IdleConnection {
        Socket socket;
        QElapsedTimer idleSince;
    };

    QCoro::Task<Http1Answer> sendOnce(const Http1Request& request);
    QCoro::Task<Http1Answer> exchange(QSslSocket* socket, const QByteArray& requestBytes,
                                      const Http1Request& request, QDeadlineTimer connectDeadline,
                                      bool* reusable, bool* answered);
    QCoro::Task<Socket> connect(const QUrl& url, QDeadlineTimer deadline);
    Socket takeIdle(const QString& origin);
    void keepIdle(const QString& origin, Socket socket);

    std::chrono::milliseconds _connectLimit;
    std::unordered_map<QString, IdleConnection> _idle;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace norvane
