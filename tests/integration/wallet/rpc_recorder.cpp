/*
 * Stands between a JSON-RPC client and its node: it takes HTTP requests on a loopback port, sends
 * each body on unchanged and hands the node's answer back. Bytes gather per connection in _pending
 * until a request is complete; onReadyRead then gives the body to forward, which adds an exchange
 * at once and fills in the answer when the reply finishes. All of it runs from signals, so the
 * thread's event loop must be running while a client waits.
 */
#include "rpc_recorder.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTcpSocket>

RpcRecorder::RpcRecorder(QUrl upstream)
    : _upstream(std::move(upstream)) {
    _clock.start();
    if (!_server.listen(QHostAddress::LocalHost)) {
        qFatal("the recorder cannot listen");
    }
    connect(&_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = _server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                // The buffer is keyed by the socket's address, so it has to go with the socket; a
                // later socket at the same address would otherwise inherit its bytes.
                _pending.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

QUrl RpcRecorder::url() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(_server.serverPort()));
}

QStringList RpcRecorder::methods() const {
    QStringList names;
    for (const Exchange& exchange : _exchanges) {
        names.append(exchange.method);
    }
    return names;
}

QList<RpcRecorder::Exchange> RpcRecorder::of(const QString& method) const {
    QList<Exchange> found;
    for (const Exchange& exchange : _exchanges) {
        if (exchange.method == method) {
            found.append(exchange);
        }
    }
    return found;
}

void RpcRecorder::onReadyRead(QTcpSocket* socket) {
    QByteArray& buffer = _pending[socket];
    buffer += socket->readAll();
    // One request at a time per connection: the client waits for each answer.
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        return;
    }
    qsizetype length = 0;
    for (const QByteArray& line : buffer.left(headerEnd).split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.toLower().startsWith("content-length:")) {
            length = trimmed.mid(15).trimmed().toLongLong();
        }
    }
    // The 4 is the blank line's "\r\n\r\n". With headers ending at 100 and a length of 50, the
    // request is complete at 154 bytes; until then the bytes stay buffered for the next readyRead.
    if (buffer.size() < headerEnd + 4 + length) {
        return;
    }
    const QByteArray body = buffer.mid(headerEnd + 4, length);
    buffer.remove(0, headerEnd + 4 + length);
    forward(socket, body);
}

void RpcRecorder::forward(QTcpSocket* socket, const QByteArray& body) {
    const QJsonObject call = QJsonDocument::fromJson(body).object();
    // The reply keeps an index, not a reference, because further appends may move the entries.
    const qsizetype index = _exchanges.size();
    _exchanges.append(Exchange{call.value(QStringLiteral("method")).toString(),
                               call.value(QStringLiteral("params")).toArray(), QJsonValue(), false,
                               _clock.elapsed(), -1});

    QNetworkRequest request(_upstream);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = _network.post(request, body);
    QPointer<QTcpSocket> client(socket);
    connect(reply, &QNetworkReply::finished, this, [this, reply, client, index] {
        reply->deleteLater();
        const QByteArray answer = reply->readAll();
        const QJsonObject parsed = QJsonDocument::fromJson(answer).object();
        // clear() may have emptied the list while the reply was on its way.
        if (index < _exchanges.size()) {
            Exchange& exchange = _exchanges[index];
            exchange.result = parsed.value(QStringLiteral("result"));
            exchange.failed = parsed.contains(QStringLiteral("error"));
            exchange.answeredAtMs = _clock.elapsed();
        }
        // The client may have hung up and its socket been deleted meanwhile; the QPointer is then
        // null and the answer is only recorded.
        if (client) {
            client->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                          QByteArray::number(answer.size()) + "\r\n\r\n" + answer);
        }
    });
}
