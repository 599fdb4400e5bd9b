#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <utility>

namespace norvane {

using Http1HeaderList = QList<std::pair<QByteArray, QByteArray>>;

struct Http1Request {
    QUrl url;
    QByteArray method;
    // Host, framing and connection headers are the client's own and are not taken from here.
    Http1HeaderList headers;
    QByteArray body;
};

// The bytes of a request on the wire, or an empty array and the reason in `error` when a
// method, header name or value could not be sent as it is (a line break in a value would
// start a header or a request of its own).
QByteArray http1RequestBytes(const Http1Request& request, QString* error);

} // namespace norvane
