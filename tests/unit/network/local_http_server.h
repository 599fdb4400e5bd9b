#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <functional>

namespace norvane::test {

// A small HTTP/1.1 server on a free loopback port for the client's own tests: it
// records each request and answers it from a handler, one request per connection.
class LocalHttpServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target;
        // Header names in lower case.
        QMap<QByteArray, QByteArray> headers;
    };
    struct Answer {
        int status = 200;
        QByteArray contentType = "text/plain";
        QByteArray body;
        // Extra header lines ("Name: value").
        QList<QByteArray> headers;
        // How long to wait before answering.
        int delayMilliseconds = 0;
    };

    explicit LocalHttpServer(std::function<Answer(const Request&)> handler);

    quint16 port() const { return _server.serverPort(); }
    QString url(const QString& path = {}) const;
    const QList<Request>& requests() const { return _requests; }

private:
    void accept();

    QTcpServer _server;
    std::function<Answer(const Request&)> _handler;
    QList<Request> _requests;
};

} // namespace norvane::test
