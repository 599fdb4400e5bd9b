#include "core/network/reply_completeness.h"

#include <QNetworkReply>

namespace norvane {

bool bodyIsComplete(const QNetworkReply& reply, qint64 receivedBytes) {
    const QByteArray coding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    if (!coding.isEmpty() && coding != "identity") {
        return true;
    }
    const QVariant declared = reply.header(QNetworkRequest::ContentLengthHeader);
    return !declared.isValid() || declared.toLongLong() == receivedBytes;
}

} // namespace norvane
