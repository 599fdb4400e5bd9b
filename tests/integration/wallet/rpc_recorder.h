#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

// A loopback HTTP forwarder between the client and a chain node that records every
// JSON-RPC exchange with the time it was asked and answered.
class RpcRecorder : public QObject {
    Q_OBJECT

public:
    struct Exchange {
        QString method;
        QJsonArray params;
        QJsonValue result;
        bool failed = false;
        qint64 askedAtMs = 0;
        qint64 answeredAtMs = -1;
    };

    explicit RpcRecorder(QUrl upstream);

    QUrl url() const;
    const QList<Exchange>& exchanges() const { return _exchanges; }
    QStringList methods() const;
    // The exchanges of one method, in order.
    QList<Exchange> of(const QString& method) const;
    void clear() { _exchanges.clear(); }

private:
    void onReadyRead(QTcpSocket* socket);
    void forward(QTcpSocket* socket, const QByteArray& body);

    QTcpServer _server;
    QNetworkAccessManager _network;
    QUrl _upstream;
    QElapsedTimer _clock;
    QHash<QTcpSocket*, QByteArray> _pending;
    QList<Exchange> _exchanges;
};
