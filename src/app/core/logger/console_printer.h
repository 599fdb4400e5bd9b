#pragma once

#include <QString>

namespace norvane {

enum class LogLevel { trace, debug, info, error };

// Prints boxed multi-line entries of at most 120 characters a line to standard output
// (or standard error, for commands whose own output goes to standard output).
class ConsolePrinter {
public:
    static constexpr int lineWidth = 120;

    static QString format(LogLevel level, const QString& message, const QString& trace);
    static void print(LogLevel level, const QString& message, const QString& trace = {});
    static void printToStandardError(bool toStandardError);
};

} // namespace norvane
