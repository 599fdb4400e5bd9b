#include "core/error/norvane_error.h"

#include <boost/stacktrace.hpp>
#include <sstream>

namespace norvane {

NorvaneError::NorvaneError(const QString& message)
    : std::runtime_error(message.toStdString())
    , _trace(currentStackTrace()) {}

QString currentStackTrace() {
    std::ostringstream out;
    // Skip this function itself.
    out << boost::stacktrace::stacktrace(1, 64);
    return QString::fromStdString(out.str()).trimmed();
}

QString errorText(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

QString errorText(std::exception_ptr error) {
    try {
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const std::exception& e) {
        return errorText(e);
    } catch (...) {
    }
    return QStringLiteral("Unknown error");
}

QString errorTrace(const std::exception& error) {
    if (const auto* ours = dynamic_cast<const NorvaneError*>(&error)) {
        return ours->trace();
    }
    return currentStackTrace();
}

} // namespace norvane
