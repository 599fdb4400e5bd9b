#include "core/network/network_error.h"

#include "core/error/norvane_error.h"
#include "core/logger/log.h"
#include "core/network/network_exception.h"

namespace norvane {

namespace {

NetworkError logged(NetworkError error) {
    Log::error(error.logLine(), error.stackTrace);
    return error;
}

} // namespace

const QString NetworkError::defaultMessage = QStringLiteral("Something went wrong!");

NetworkError NetworkError::fromNetwork(const NetworkException& exception,
                                       const std::optional<QString>& message, QString stackTrace) {
    return logged(NetworkError{ErrorType::server, message.value_or(defaultMessage),
                               errorText(exception), std::move(stackTrace)});
}

NetworkError NetworkError::fromUnknown(const std::exception& error, QString stackTrace) {
    return logged(
        NetworkError{ErrorType::unknown, defaultMessage, errorText(error), std::move(stackTrace)});
}

QString NetworkError::logLine() const {
    return u"TYPE: " % textForm(type) % u", MESSAGE: " % message % u", ERROR: " % error;
}

} // namespace norvane
