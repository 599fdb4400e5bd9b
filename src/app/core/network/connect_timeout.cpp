#include "core/network/connect_timeout.h"

#include <QNetworkReply>

namespace norvane {

ConnectTimeout::ConnectTimeout(QNetworkReply* reply, std::chrono::milliseconds limit)
    : _reply(reply) {
    _timer.setSingleShot(true);
    _timer.setInterval(limit);
    connect(&_timer, &QTimer::timeout, this, &ConnectTimeout::expire);
    for (auto signal : {&QNetworkReply::requestSent, &QNetworkReply::encrypted,
                        &QNetworkReply::metaDataChanged, &QNetworkReply::finished}) {
        connect(reply, signal, this, &ConnectTimeout::connected);
    }
    connect(reply, &QIODevice::readyRead, this, &ConnectTimeout::connected);
    // A request with a body reports its upload instead of requestSent.
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
        if (sent > 0) {
            connected();
        }
    });
    _timer.start();
}

void ConnectTimeout::connected() {
    _timer.stop();
}

void ConnectTimeout::expire() {
    if (_reply && !_reply->isFinished()) {
        _expired = true;
        _reply->abort();
    }
}

} // namespace norvane
