#include "replica_proxy.h"

#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpSocket>

ReplicaProxy::ReplicaProxy(QUrl upstream)
    : m_upstream(std::move(upstream)) {
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QUrl ReplicaProxy::url() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
}

void ReplicaProxy::serve(QTcpSocket* socket) {
    // Waits until the whole request (headers and Content-Length bytes) has arrived.
    QByteArray buffered = socket->property("buffered").toByteArray() + socket->readAll();
    socket->setProperty("buffered", buffered);
    const qsizetype headerEnd = buffered.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        return;
    }
    const QByteArray headers = buffered.left(headerEnd);
    static const QRegularExpression lengthPattern(QStringLiteral("content-length:\\s*(\\d+)"),
                                                  QRegularExpression::CaseInsensitiveOption);
    const auto length = lengthPattern.match(QString::fromLatin1(headers));
    const qsizetype bodyLength = length.hasMatch() ? length.captured(1).toLongLong() : 0;
    if (buffered.size() < headerEnd + 4 + bodyLength) {
        return;
    }
    socket->setProperty("buffered", QByteArray());
    const QList<QByteArray> requestLine = headers.left(headers.indexOf("\r\n")).split(' ');
    const QByteArray method = requestLine.value(0);
    const QString path = QString::fromLatin1(requestLine.value(1));
    static const QRegularExpression syncCall(QStringLiteral("^/api/v3/canister/[^/]+/call$"));
    if (syncCall.match(path).hasMatch()) {
        socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        return;
    }
    forward(socket, method, path, buffered.mid(headerEnd + 4, bodyLength));
}

void ReplicaProxy::forward(QTcpSocket* socket, const QByteArray& method, const QString& path,
                           const QByteArray& body) {
    m_forwarded.append(path);
    QUrl target = m_upstream;
    target.setPath(path);
    QNetworkRequest request(target);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/cbor"));
    QNetworkReply* reply = m_network.sendCustomRequest(request, method, body);
    connect(reply, &QNetworkReply::finished, socket, [socket, reply] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray answer = reply->readAll();
        socket->write("HTTP/1.1 " + QByteArray::number(status) +
                      " Proxied\r\nContent-Type: application/cbor\r\n" +
                      "Content-Length: " + QByteArray::number(answer.size()) + "\r\n\r\n" + answer);
        reply->deleteLater();
    });
}
