#include "core/logger/log.h"

#include "core/error/norvane_error.h"
#include "core/logger/console_printer.h"
#include "core/logger/error_logger.h"
#include "core/logger/secret_redactor.h"
#include "core/storage/postgres_service.h"

#include <QCoroTask>
#include <QQmlEngine>
#include <QtGlobal>

namespace norvane {

namespace {

void printIfEnabled(LogLevel level, const QString& message, const QString& trace = {}) {
    if (Log::consoleEnabled()) {
        const auto& redactor = SecretRedactor::instance();
        ConsolePrinter::print(level, redactor.redact(message), redactor.redact(trace));
    }
}

QCoro::Task<void> recordError(QString message, std::optional<QString> trace) {
    try {
        co_await ErrorLogger::logError(message, trace.value_or(QStringLiteral("null")));
    } catch (const std::exception& e) {
        // The remote sink still gets the error; the failure itself is not reported
        // further (it would only feed itself).
        Q_UNUSED(e);
    }
    PostgresService::instance().addLog(message, trace);
}

} // namespace

bool Log::consoleEnabled() {
#ifdef NDEBUG
    return false;
#else
    return true;
#endif
}

void Log::configureLogger(QQmlEngine* engine) {
    // Errors the UI engine reports (QML warnings) are dropped, as are errors of
    // detached asynchronous steps (QCoro keeps them in their finished task). Set
    // NORVANE_QML_WARNINGS=1 to see the engine's warnings while developing.
    if (engine && !qEnvironmentVariableIsSet("NORVANE_QML_WARNINGS")) {
        engine->setOutputWarningsToStandardError(false);
    }
}

void Log::trace(const QString& message) {
    printIfEnabled(LogLevel::trace, message);
}
void Log::debug(const QString& message) {
    printIfEnabled(LogLevel::debug, message);
}
void Log::info(const QString& message) {
    printIfEnabled(LogLevel::info, message);
}

void Log::error(const QString& message, const std::optional<QString>& trace) {
    const auto& redactor = SecretRedactor::instance();
    const QString safeMessage = redactor.redact(message);
    std::optional<QString> safeTrace;
    if (trace) {
        safeTrace = redactor.redact(*trace);
    }
    if (ConsolePrinter::detail() == ConsoleDetail::eventsOnly) {
        // A client without a window tells its user of every error, in one line and in
        // every build; the trace stays in the error log.
        ConsolePrinter::printEvent(u"Error: " + safeMessage.section(u'\n', 0, 0).trimmed());
    } else {
        printIfEnabled(LogLevel::error, safeMessage, safeTrace.value_or(QString()));
    }
    recordError(safeMessage, safeTrace);
}

} // namespace norvane
