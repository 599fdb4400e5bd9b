#include "core/logger/error_logger.h"

#include "core/async/serial_worker.h"
#include "core/error/norvane_error.h"
#include "platform/file_replacement.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <chrono>

namespace norvane {

namespace {

// One thread, first in first out: the order of file operations is the order of calls.
QThreadPool& fileWorker() {
    static QThreadPool* pool = newSerialWorker();
    return *pool;
}

QJsonArray readRecords(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return ErrorLogger::parseRecords(file.readAll());
}

// Writes to a temporary file and renames it over the log, so a crash never leaves a
// half-written file. Returns the failure, or an empty text.
QString writeRecords(const QString& path, const QJsonArray& records) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    return platform::replaceFile(path, QJsonDocument(records).toJson(QJsonDocument::Compact));
}

} // namespace

QJsonArray ErrorLogger::parseRecords(const QByteArray& bytes) {
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    return document.isArray() ? document.array() : QJsonArray();
}

QString ErrorLogger::logFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
           u"/error_logs.json";
}

QString ErrorLogger::timestamp(const QDateTime& localTime, int microsecondsInMillisecond) {
    QString text = localTime.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (microsecondsInMillisecond != 0) {
        text += QStringLiteral("%1").arg(microsecondsInMillisecond, 3, 10, QChar(u'0'));
    }
    return text;
}

QString ErrorLogger::timestampNow() {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::LocalTime);
    return timestamp(local, static_cast<int>(micros % 1000));
}

QCoro::Task<void> ErrorLogger::logError(QString message, QString trace) {
    const QString path = logFilePath();
    QJsonObject record;
    record.insert(QStringLiteral("message"), message);
    record.insert(QStringLiteral("timestamp"), timestampNow());
    record.insert(QStringLiteral("trace"), trace);
    // The future is held in a variable: GCC 12 destroys temporaries of a co_await
    // operand twice.
    auto append = QtConcurrent::run(&fileWorker(), [path, record] {
        QJsonArray records = readRecords(path);
        records.append(record);
        return writeRecords(path, records);
    });
    const QString failure = co_await append;
    if (!failure.isEmpty()) {
        throw NorvaneError(QStringLiteral("Cannot write the error log ") % path %
                           QStringLiteral(": ") % failure);
    }
}

QCoro::Task<QJsonArray> ErrorLogger::readLogs() {
    const QString path = logFilePath();
    auto read = QtConcurrent::run(&fileWorker(), [path] { return readRecords(path); });
    co_return co_await read;
}

QCoro::Task<void> ErrorLogger::clearLogs() {
    const QString path = logFilePath();
    auto clear = QtConcurrent::run(&fileWorker(), [path] { QFile::remove(path); });
    co_await clear;
}

} // namespace norvane
