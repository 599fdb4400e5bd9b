#pragma once

#include "ic/error.h"

namespace ic {

// The replica answered with an HTTP status the protocol does not expect.
class HttpError : public Error {
public:
    HttpError(int status, const QString& bodyText);

    int status() const noexcept { return m_status; }
    const QString& bodyText() const noexcept { return m_bodyText; }

private:
    int m_status;
    QString m_bodyText;
};

} // namespace ic
