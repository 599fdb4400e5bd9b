#include "stub_http_server.h"

#include <QTcpSocket>

StubHttpServer::StubHttpServer() {
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        }
    });
}

QUrl StubHttpServer::url(const QString& pathAndQuery) const {
    return QUrl(QStringLiteral("http://127.0.0.1:") + QString::number(m_server.serverPort()) +
                pathAndQuery);
}

void StubHttpServer::onReadyRead(QTcpSocket* socket) {
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", buffer);
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        return;
    }
    qsizetype contentLength = 0;
    for (const QByteArray& line : buffer.left(headerEnd).split('\n')) {
        if (line.toLower().startsWith("content-length:")) {
            contentLength = line.mid(15).trimmed().toLongLong();
        }
    }
    if (buffer.size() < headerEnd + 4 + contentLength) {
        return;
    }
    m_requests.append(buffer.mid(headerEnd + 4, contentLength));
    socket->setProperty("buffer", QByteArray());
    if (m_responses.empty()) {
        socket->abort();
        return;
    }
    const Response response = m_responses.front();
    m_responses.pop_front();
    if (response.stall) {
        return;
    }
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(response.status) + " Stub\r\n";
    answer += "Content-Type: application/json\r\nConnection: close\r\n";
    answer += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n\r\n";
    answer += response.body;
    socket->write(answer);
    socket->disconnectFromHost();
}
