#pragma once

#include "ic/error.h"

namespace ic {

// A call the Internet Computer rejected, with its reject code (1 system fatal,
// 2 system transient, 3 destination invalid, 4 canister reject, 5 canister error),
// message and optional error code such as "IC0503".
class RejectError : public Error {
public:
    RejectError(quint64 rejectCode, const QString& rejectMessage, const QString& errorCode = {});

    quint64 rejectCode() const noexcept { return m_rejectCode; }
    const QString& rejectMessage() const noexcept { return m_rejectMessage; }
    const QString& errorCode() const noexcept { return m_errorCode; }

private:
    quint64 m_rejectCode;
    QString m_rejectMessage;
    QString m_errorCode;
};

} // namespace ic
