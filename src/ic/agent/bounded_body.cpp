#include "ic/agent/bounded_body.h"

#include <QNetworkReply>

namespace ic {

namespace {

// How much Qt keeps unread in the reply before it pauses.
constexpr qint64 readAhead = 64 * 1024;

} // namespace

BoundedBody::BoundedBody(QNetworkReply* reply, qint64 limit)
    : _reply(reply)
    , _limit(limit) {
    // Qt's network thread takes the size only once it has started the request, which the
    // reply asks of it from the event loop: set now, the size could come too early and be
    // lost, so it is set again from the event loop, after that start.
    _reply->setReadBufferSize(readAhead);
    QMetaObject::invokeMethod(
        _reply, [reply = _reply] { reply->setReadBufferSize(readAhead); }, Qt::QueuedConnection);
    _headers = QObject::connect(_reply, &QNetworkReply::metaDataChanged, _reply, [this] {
        if (_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > _limit) {
            stop();
        }
    });
    _arrived = QObject::connect(_reply, &QIODevice::readyRead, _reply, [this] { read(); });
}

BoundedBody::~BoundedBody() {
    QObject::disconnect(_headers);
    QObject::disconnect(_arrived);
}

QByteArray BoundedBody::take() {
    read();
    return std::exchange(_body, {});
}

void BoundedBody::read() {
    if (_tooLong || !_reply->isReadable()) {
        return;
    }
    _body += _reply->readAll();
    if (_body.size() > _limit) {
        stop();
    }
}

void BoundedBody::stop() {
    if (!_tooLong) {
        _tooLong = true;
        _body = QByteArray();
        // From the event loop: an abort finishes the reply at once, and whoever waits for it
        // may then delete the reply, and this, while its signal is still being delivered.
        QMetaObject::invokeMethod(_reply, &QNetworkReply::abort, Qt::QueuedConnection);
    }
}

} // namespace ic
