#pragma once

#include <QString>
#include <optional>

class QQmlEngine;

namespace norvane {

// The logging facade. trace/debug/info reach only the console, and only in
// development builds. error also goes to the local error log and the remote sink.
class Log {
public:
    // Installs the handlers for errors nobody catches: they are swallowed, so the
    // client keeps running.
    static void configureLogger(QQmlEngine* engine);

    static void trace(const QString& message);
    static void debug(const QString& message);
    static void info(const QString& message);
    // Started without waiting: appends to the error log, then queues for the remote
    // sink (even when the local file could not be written).
    static void error(const QString& message, const std::optional<QString>& trace = std::nullopt);

    // Whether the lower levels print (development builds).
    static bool consoleEnabled();
};

} // namespace norvane
