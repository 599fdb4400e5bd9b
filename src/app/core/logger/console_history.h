#pragma once

#include <QString>
#include <QStringList>

namespace norvane {

// The last lines this process printed to its console, for the diagnostics bundle. Only
// the newest `capacity` lines are kept.
class ConsoleHistory {
public:
    static constexpr qsizetype capacity = 2000;

    // Takes a printed text, a line at a time.
    static void append(const QString& text);
    // Oldest first.
    static QStringList lines();
};

} // namespace norvane
