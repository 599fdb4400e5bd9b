#include "delaying_tcp_proxy.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace norvane::test {

DelayingTcpProxy::DelayingTcpProxy(quint16 targetPort, std::chrono::milliseconds delayEachWay,
                                   QObject* parent)
    : QObject(parent)
    , _targetPort(targetPort)
    , _delay(delayEachWay) {
    connect(&_server, &QTcpServer::newConnection, this, &DelayingTcpProxy::accept);
    _server.listen(QHostAddress::LocalHost, 0);
}

void DelayingTcpProxy::accept() {
    while (QTcpSocket* client = _server.nextPendingConnection()) {
        client->setParent(this);
        auto* upstream = new QTcpSocket(this);
        relay(client, upstream);
        relay(upstream, client);
        // Nobody listening behind the proxy: the client sees its connection closed.
        connect(upstream, &QAbstractSocket::errorOccurred, client, [client, upstream] {
            if (upstream->state() != QAbstractSocket::ConnectedState) {
                client->disconnectFromHost();
            }
        });
        upstream->connectToHost(QHostAddress::LocalHost, _targetPort);
    }
}

// Timers of equal interval fire in the order they were started, so chunks keep their
// order; the close is scheduled the same way, behind the last chunk.
void DelayingTcpProxy::relay(QTcpSocket* from, QTcpSocket* to) {
    const QPointer<QTcpSocket> target(to);
    connect(from, &QTcpSocket::readyRead, this, [this, from, target] {
        const QByteArray chunk = from->readAll();
        QTimer::singleShot(_delay, Qt::PreciseTimer, this, [target, chunk] {
            if (target) {
                target->write(chunk);
            }
        });
    });
    connect(from, &QTcpSocket::disconnected, this, [this, from, target] {
        QTimer::singleShot(_delay, Qt::PreciseTimer, this, [from, target] {
            if (target) {
                target->disconnectFromHost();
            }
            from->deleteLater();
        });
    });
}

} // namespace norvane::test
