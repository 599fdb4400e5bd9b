#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// What a run of the program as a command gave: exit code -1 when it did not start, did not
// end in time or crashed.
struct CommandRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the program as a command in `environment`, its two outputs apart, and waits up to
// `timeoutMs` for its end.
CommandRun runClientCommand(const QProcessEnvironment& environment, const QStringList& arguments,
                            int timeoutMs);

// Whether a command's environment keeps the platform plugin setting and WAYLAND_DISPLAY.
enum class Platform { Kept, Removed };

// `environment` with `extra` added and no DISPLAY to open.
QProcessEnvironment withoutDisplay(QProcessEnvironment environment,
                                   const QProcessEnvironment& extra = {},
                                   Platform platform = Platform::Kept);

// No such process, or one that ended and waits to be reaped.
bool hasEnded(qint64 pid);
