#include "local_http_server.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace norvane::test {

LocalHttpServer::LocalHttpServer(std::function<Answer(const Request&)> handler)
    : _handler(std::move(handler)) {
    connect(&_server, &QTcpServer::newConnection, this, &LocalHttpServer::accept);
    _server.listen(QHostAddress::LocalHost, 0);
}

QString LocalHttpServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

void LocalHttpServer::accept() {
    while (QTcpSocket* socket = _server.nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) {
                return;
            }
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            buffer->clear();
            Request request;
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.target = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0) {
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                           lines[i].mid(colon + 1).trimmed());
                }
            }
            _requests.append(request);
            const Answer answer = _handler(request);
            QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) +
                                  " Status\r\nContent-Type: " + answer.contentType +
                                  "\r\nContent-Length: " + QByteArray::number(answer.body.size()) +
                                  "\r\nConnection: close\r\n";
            for (const QByteArray& header : answer.headers) {
                response += header + "\r\n";
            }
            response += "\r\n" + answer.body;
            QPointer<QTcpSocket> guard(socket);
            QTimer::singleShot(answer.delayMilliseconds, this, [guard, response] {
                if (guard) {
                    guard->write(response);
                    guard->disconnectFromHost();
                }
            });
        });
    }
}

} // namespace norvane::test
