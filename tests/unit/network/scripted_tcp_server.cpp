#include "scripted_tcp_server.h"

#include <QTcpSocket>

namespace norvane::test {

ScriptedTcpServer::ScriptedTcpServer(QList<Step> steps)
    : _steps(std::move(steps)) {
    _server.listen(QHostAddress::LocalHost, 0);
    connect(&_server, &QTcpServer::newConnection, this, &ScriptedTcpServer::accept);
}

QString ScriptedTcpServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:") + QString::number(_server.serverPort()) + path;
}

void ScriptedTcpServer::accept() {
    while (QTcpSocket* socket = _server.nextPendingConnection()) {
        ++_connections;
        auto* pending = new QByteArray;
        connect(socket, &QObject::destroyed, this, [pending] { delete pending; });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, pending] {
            pending->append(socket->readAll());
            qsizetype end = 0;
            while ((end = pending->indexOf("\r\n\r\n")) >= 0) {
                _requests.append(pending->left(end));
                pending->remove(0, end + 4);
                const Step step = _steps.isEmpty()
                                      ? Step{"HTTP/1.1 500 Unscripted\r\nContent-Length: 0\r\n\r\n"}
                                      : _steps.takeFirst();
                socket->write(step.bytes);
                if (step.close) {
                    socket->disconnectFromHost();
                    return;
                }
            }
        });
    }
}

} // namespace norvane::test
