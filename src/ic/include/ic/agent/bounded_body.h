#pragma once

#include <QByteArray>
#include <QMetaObject>

class QNetworkReply;

namespace ic {

// Takes a reply's body as it arrives and ends the reply as soon as its declared length, or
// what has arrived, passes `limit`. Made right after the request is sent.
class BoundedBody {
public:
    BoundedBody(QNetworkReply* reply, qint64 limit);
    ~BoundedBody();
    BoundedBody(const BoundedBody&) = delete;
    BoundedBody& operator=(const BoundedBody&) = delete;

    // Once the reply has finished: the whole body (empty when it was too long).
    QByteArray take();
    bool tooLong() const { return _tooLong; }

private:
    void read();
    void stop();

    QNetworkReply* _reply;
    qint64 _limit;
    QByteArray _body;
    bool _tooLong = false;
    QMetaObject::Connection _headers;
    QMetaObject::Connection _arrived;
};

} // namespace ic
