#include "ic/agent/http_error.h"
#include "ic/agent/reject_error.h"

namespace ic {

namespace {

QString rejectText(quint64 code, const QString& message, const QString& errorCode) {
    QString text = QStringLiteral("Call rejected (reject code %1").arg(code);
    if (!errorCode.isEmpty()) {
        text += u", error code " + errorCode;
    }
    return text + u"): " + message;
}

} // namespace

RejectError::RejectError(quint64 rejectCode, const QString& rejectMessage, const QString& errorCode)
    : Error(ErrorKind::Reject, rejectText(rejectCode, rejectMessage, errorCode))
    , m_rejectCode(rejectCode)
    , m_rejectMessage(rejectMessage)
    , m_errorCode(errorCode) {}

HttpError::HttpError(int status, const QString& bodyText)
    : Error(ErrorKind::Http,
            QStringLiteral("The replica answered HTTP %1: %2").arg(status).arg(bodyText))
    , m_status(status)
    , m_bodyText(bodyText) {}

} // namespace ic
