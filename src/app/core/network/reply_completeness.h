#pragma once

#include <QtGlobal>

class QNetworkReply;

namespace norvane {

// Whether a finished reply delivered its whole body: when the server declared a length
// (and no content coding changes the size), the bytes received must match it. A
// connection dropped in the middle of a body can otherwise finish without an error.
bool bodyIsComplete(const QNetworkReply& reply, qint64 receivedBytes);

} // namespace norvane
