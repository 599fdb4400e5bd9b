#pragma once

#include "core/async/task.h"
#include <QDateTime>
#include <QJsonArray>
#include <QString>

namespace norvane {

// The local error log: "error_logs.json" in the user's documents folder, one compact
// JSON array of {"message", "timestamp", "trace"} records, oldest first.
//
// File work runs on one worker thread, one operation after another in the order they
// were asked for, so appends made in a burst all land and the UI thread never waits on
// the disk. Each write replaces the file atomically.
class ErrorLogger {
public:
    static QCoro::Task<void> logError(QString message, QString trace);
    // The records; empty when the file is missing, unreadable or not a JSON array.
    static QCoro::Task<QJsonArray> readLogs();
    static QCoro::Task<void> clearLogs();

    // The records of an error-log file's bytes; empty for anything but a JSON array.
    static QJsonArray parseRecords(const QByteArray& bytes);

    // The documents folder's path, "/" and the file name.
    static QString logFilePath();
    // Local time in ISO 8601 without zone, with milliseconds, or microseconds when
    // those are not zero.
    static QString timestamp(const QDateTime& localTime, int microsecondsInMillisecond);
    static QString timestampNow();
};

} // namespace norvane
