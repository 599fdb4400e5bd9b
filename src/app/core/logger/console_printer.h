#pragma once

#include "norvane_app_export.h"

#include <QString>

namespace norvane {

enum class LogLevel { trace, debug, info, error };

// How much reaches the console. The window's client (and --verbose) shows everything;
// --headless only its event lines and one line per error; --doctor only its report.
enum class ConsoleDetail { everything, eventsOnly, reportOnly };

// Prints boxed multi-line entries of at most 120 characters a line to standard output
// (or standard error, for commands whose own output goes to standard output), the
// client's own diagnostic lines, and the plain event lines of a client without a window.
class NORVANE_APP_EXPORT ConsolePrinter {
public:
    static constexpr int lineWidth = 120;

    static QString format(LogLevel level, const QString& message, const QString& trace);
    // A boxed entry; only when everything is shown.
    static void print(LogLevel level, const QString& message, const QString& trace = {});
    // A diagnostic line of the client (connections, the store, the remote log sink); only
    // when everything is shown.
    static void printLine(const QString& line);
    // One plain line for the user of a client without a window; dropped from a report.
    static void printEvent(const QString& line);
    static void printToStandardError(bool toStandardError);

    static void setDetail(ConsoleDetail detail);
    static ConsoleDetail detail();
};

} // namespace norvane
