#pragma once

#include "ic/certificate/certificate.h"

#include <QByteArray>
#include <QString>

namespace ic {

// The certified status of a call: request_status/<id>/{status, reply, reject_code,
// reject_message, error_code}.
struct RequestStatus {
    enum class State { Unknown, Received, Processing, Replied, Rejected, Done };

    State state = State::Unknown;
    QByteArray reply;
    quint64 rejectCode = 0;
    QString rejectMessage;
    QString errorCode;

    // Reads the status from a verified certificate; throws ic::Error (Certificate) when
    // the certified data is inconsistent (a reply without its bytes, an unknown status).
    static RequestStatus fromCertificate(const Certificate& certificate, QByteArrayView requestId);
};

} // namespace ic
