#pragma once

#include "core/network/error_type.h"

#include <QString>
#include <exception>
#include <optional>

namespace norvane {

class NetworkException;

// The error record the repositories build from a failed request. Building one logs it
// at error level, so every failed repository operation is in the error log once.
struct NetworkError {
    ErrorType type = ErrorType::unknown;
    QString message;
    QString error;
    QString stackTrace;

    bool operator==(const NetworkError&) const = default;

    // A failure of the HTTP client; `message` defaults to "Something went wrong!".
    static NetworkError fromNetwork(const NetworkException& exception,
                                    const std::optional<QString>& message, QString stackTrace);
    // Anything else.
    static NetworkError fromUnknown(const std::exception& error, QString stackTrace);

    // "TYPE: ErrorType.server, MESSAGE: ..., ERROR: ..."
    QString logLine() const;

    static const QString defaultMessage;
};

} // namespace norvane
