#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>

class QNetworkReply;

namespace norvane {

// A connect timeout for a QNetworkReply, which has only an inactivity timeout that
// would also cut off a slow answer. The timer runs from the start of the request
// until the reply reports that the request went out on a connection (requestSent, or
// upload progress for a request with a body), or other signs of an established
// connection (TLS done, headers or body data);
// if none comes in time the reply is aborted. Once connected, the wait for the
// answer has no limit. Name lookup, connecting, the TLS handshake and waiting for a
// free connection to the host all count against the limit.
class ConnectTimeout : public QObject {
    Q_OBJECT
public:
    ConnectTimeout(QNetworkReply* reply, std::chrono::milliseconds limit);

    // Whether the limit was reached and the reply aborted for it.
    bool expired() const { return _expired; }

private:
    void connected();
    void expire();

    QPointer<QNetworkReply> _reply;
    QTimer _timer;
    bool _expired = false;
};

} // namespace norvane
