#pragma once

#include <QObject>
#include <QTcpServer>
#include <chrono>

class QTcpSocket;

namespace norvane::test {

// A TCP relay on a free loopback port that holds every chunk for a fixed time in each
// direction, as a distant server would. Order is kept; a side that closes closes the
// other side once the data it sent before has been passed on.
class DelayingTcpProxy : public QObject {
    Q_OBJECT
public:
    DelayingTcpProxy(quint16 targetPort, std::chrono::milliseconds delayEachWay,
                     QObject* parent = nullptr);

    quint16 port() const { return _server.serverPort(); }

private:
    void accept();
    void relay(QTcpSocket* from, QTcpSocket* to);

    QTcpServer _server;
    quint16 _targetPort;
    std::chrono::milliseconds _delay;
};

} // namespace norvane::test
