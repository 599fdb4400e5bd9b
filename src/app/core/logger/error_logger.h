#pragma once

#include "core/async/task.h"
#include <QDateTime>
#include <QJsonArray>
#include <QString>

namespace norvane {

// The local error log: "error_logs.json" in the user's documents folder, one compact
// JSON array of {"message", "timestamp", "trace"} records, oldest first, at most
// maxRecords records and maxBytes bytes (the oldest go first).
//
// An append costs the same whatever the log holds: it adds one line to a journal beside
// the file (".error_logs.journal"), and every so often the journal is folded into the
// file, which is replaced as a whole. Readers see the file and the journal together.
// File work runs on one worker thread, one operation after another in the order they
// were asked for, so appends made in a burst all land and the UI thread never waits on
// the disk.
class ErrorLogger {
public:
    static constexpr qsizetype maxRecords = 10000;
    static constexpr qsizetype maxBytes = 5 * 1024 * 1024;
    // The journal is folded into the file once it holds this many records or bytes.
    static constexpr qsizetype foldAfterRecords = 500;
    static constexpr qint64 foldAfterBytes = 256 * 1024;

    static QCoro::Task<void> logError(QString message, QString trace);
    // The records, oldest first; empty when nothing readable is there.
    static QCoro::Task<QJsonArray> readLogs();
    // The records of the error log at `path` (its journal included).
    static QCoro::Task<QJsonArray> readLogsAt(QString path);
    static QCoro::Task<void> clearLogs();
    // Folds the journal into the file now, rather than when it has grown.
    static QCoro::Task<void> foldJournal();

    // The records of an error-log file's bytes; empty for anything but a JSON array.
    static QJsonArray parseRecords(const QByteArray& bytes);
    // The records of a journal's bytes, one JSON object a line; lines that are not a
    // record (a last line cut short by a crash, garbage) are left out.
    static QJsonArray parseJournal(const QByteArray& bytes);
    // The newest records, at most `maxCount` of them and `maxSize` bytes once encoded.
    static QJsonArray newest(const QJsonArray& records, qsizetype maxCount, qsizetype maxSize);
    static QByteArray encode(const QJsonArray& records);

    // The documents folder's path, "/" and the file name.
    static QString logFilePath();
    static QString journalPath(const QString& logPath);
    // Local time in ISO 8601 without zone, with milliseconds, or microseconds when
    // those are not zero.
    static QString timestamp(const QDateTime& localTime, int microsecondsInMillisecond);
    static QString timestampNow();
};

} // namespace norvane
