#include "core/logger/error_logger.h"

#include "core/async/serial_worker.h"
#include "core/error/norvane_error.h"
#include "core/logger/log_file_writes.h"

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

// A file bigger than any the logger writes is not read whole: the next fold moves it aside.
constexpr qint64 logReadBound = 64 * 1024 * 1024;
// A journal whose folds keep failing is read from its end.
constexpr qint64 journalReadBound = 2 * ErrorLogger::maxBytes;

// One thread, first in first out: the order of file operations is the order of calls.
QThreadPool& fileWorker() {
    static QThreadPool* pool = newLastingSerialWorker();
    return *pool;
}

QString foldingPath(const QString& logPath) {
    return ErrorLogger::journalPath(logPath) + QStringLiteral(".folding");
}

QByteArray readBounded(const QString& path, qint64 bound) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    if (file.size() > bound) {
        file.seek(file.size() - bound);
        QByteArray tail = file.read(bound);
        // The first line is cut: it starts at the first line break.
        const qsizetype lineEnd = tail.indexOf('\n');
        return lineEnd < 0 ? QByteArray() : tail.sliced(lineEnd + 1);
    }
    return file.readAll();
}

QJsonArray readLogFile(const QString& path) {
    if (QFileInfo(path).size() > logReadBound) {
        return {};
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? ErrorLogger::parseRecords(file.readAll())
                                          : QJsonArray();
}

QJsonArray readJournal(const QString& path) {
    return ErrorLogger::parseJournal(readBounded(path, journalReadBound));
}

// A fold that replaced the file but was stopped before it removed the set-aside journal
// left that journal's last record as the file's last one.
bool alreadyFolded(const QJsonArray& folding, const QJsonArray& records) {
    return !folding.isEmpty() && !records.isEmpty() && folding.last() == records.last();
}

QJsonArray readAll(const QString& logPath) {
    QJsonArray records = readLogFile(logPath);
    const QJsonArray folding = readJournal(foldingPath(logPath));
    if (!alreadyFolded(folding, records)) {
        for (const QJsonValue& record : folding) {
            records.append(record);
        }
    }
    for (const QJsonValue& record : readJournal(ErrorLogger::journalPath(logPath))) {
        records.append(record);
    }
    return ErrorLogger::newest(records, ErrorLogger::maxRecords, ErrorLogger::maxBytes);
}

// What the worker knows of the journal it appends to.
struct JournalState {
    QString logPath;
    qsizetype records = 0;
    bool checked = false;
};

JournalState& journalState(const QString& logPath) {
    static JournalState state;
    if (state.logPath != logPath) {
        state = {logPath,
                 readBounded(ErrorLogger::journalPath(logPath), journalReadBound).count('\n'),
                 false};
    }
    return state;
}

// Sets the journal aside, writes the file with its records (the oldest dropped past the
// bounds), then removes the set-aside journal. A crash at any step loses nothing and
// duplicates nothing: readers see the set-aside journal until the file holds it.
QString foldOnce(const QString& logPath) {
    const QString journal = ErrorLogger::journalPath(logPath);
    const QString folding = foldingPath(logPath);
    JournalState& state = journalState(logPath);
    if (!QFile::exists(folding) && QFile::exists(journal)) {
        if (!QFile::rename(journal, folding)) {
            return QStringLiteral("cannot set the journal aside");
        }
        state.records = 0;
    }
    if (QFileInfo(logPath).size() > logReadBound) {
        QFile::remove(logPath + QStringLiteral(".too-large"));
        QFile::rename(logPath, logPath + QStringLiteral(".too-large"));
    }
    QJsonArray records = readLogFile(logPath);
    const QJsonArray folded = readJournal(folding);
    if (!alreadyFolded(folded, records)) {
        for (const QJsonValue& record : folded) {
            records.append(record);
        }
    }
    records = ErrorLogger::newest(records, ErrorLogger::maxRecords, ErrorLogger::maxBytes);
    const QString failure = replaceLogFile(logPath, ErrorLogger::encode(records));
    if (!failure.isEmpty()) {
        return failure;
    }
    QFile::remove(folding);
    return {};
}

// A journal set aside by an earlier, unfinished fold goes first, then the journal.
QString fold(const QString& logPath) {
    const bool leftOver = QFile::exists(foldingPath(logPath));
    QString failure = foldOnce(logPath);
    if (failure.isEmpty() && leftOver && QFile::exists(ErrorLogger::journalPath(logPath))) {
        failure = foldOnce(logPath);
    }
    return failure;
}

// A fold left unfinished, or a file past the bounds (written by an earlier version).
bool needsFold(const QString& logPath) {
    return QFile::exists(foldingPath(logPath)) || QFileInfo(logPath).size() > ErrorLogger::maxBytes;
}

void foldLater(const QString& logPath) {
    fileWorker().start([logPath] { fold(logPath); });
}

QString append(const QString& logPath, const QJsonObject& record) {
    JournalState& state = journalState(logPath);
    if (!state.checked) {
        state.checked = true;
        if (needsFold(logPath)) {
            foldLater(logPath);
        }
    }
    const QString path = ErrorLogger::journalPath(logPath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered)) {
        return file.errorString();
    }
    QByteArray line;
    // A line cut short by a crash is ended, so it does not swallow this record.
    if (file.size() > 0 && file.seek(file.size() - 1) && file.read(1) != "\n") {
        line += '\n';
    }
    line += QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
    if (const QString failure = appendToLogFile(file, line, true); !failure.isEmpty()) {
        return failure;
    }
    if (++state.records >= ErrorLogger::foldAfterRecords ||
        file.size() >= ErrorLogger::foldAfterBytes) {
        state.records = 0;
        foldLater(logPath);
    }
    return {};
}

void clear(const QString& logPath) {
    QFile::remove(logPath);
    QFile::remove(ErrorLogger::journalPath(logPath));
    QFile::remove(foldingPath(logPath));
    journalState(logPath).records = 0;
}

} // namespace

QJsonArray ErrorLogger::parseRecords(const QByteArray& bytes) {
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    return document.isArray() ? document.array() : QJsonArray();
}

QJsonArray ErrorLogger::parseJournal(const QByteArray& bytes) {
    QJsonArray records;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0) {
            end = bytes.size();
        }
        const QJsonDocument document = QJsonDocument::fromJson(bytes.sliced(start, end - start));
        start = end + 1;
        if (document.isObject() && document.object().value(u"message").isString()) {
            records.append(document.object());
        }
    }
    return records;
}

QJsonArray ErrorLogger::newest(const QJsonArray& records, qsizetype maxCount, qsizetype maxSize) {
    // "[", "]" and a comma between records.
    qsizetype size = 1;
    qsizetype first = records.size();
    while (first > 0 && records.size() - first < maxCount) {
        const QJsonValue& record = records.at(first - 1);
        const qsizetype recordSize =
            (record.isObject()
                 ? QJsonDocument(record.toObject()).toJson(QJsonDocument::Compact).size()
                 : 4) +
            1;
        if (size + recordSize > maxSize) {
            break;
        }
        size += recordSize;
        --first;
    }
    if (first == 0) {
        return records;
    }
    QJsonArray kept;
    for (qsizetype i = first; i < records.size(); ++i) {
        kept.append(records.at(i));
    }
    return kept;
}

QByteArray ErrorLogger::encode(const QJsonArray& records) {
    return QJsonDocument(records).toJson(QJsonDocument::Compact);
}

QString ErrorLogger::logFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
           u"/error_logs.json";
}

QString ErrorLogger::journalPath(const QString& logPath) {
    const QFileInfo log(logPath);
    return log.absolutePath() + u"/." + log.completeBaseName() + u".journal";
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
    auto appended =
        QtConcurrent::run(&fileWorker(), [path, record] { return append(path, record); });
    const QString failure = co_await appended;
    if (!failure.isEmpty()) {
        throw NorvaneError(QStringLiteral("Cannot write the error log ") % path %
                           QStringLiteral(": ") % failure);
    }
}

QCoro::Task<QJsonArray> ErrorLogger::readLogs() {
    co_return co_await readLogsAt(logFilePath());
}

QCoro::Task<QJsonArray> ErrorLogger::readLogsAt(QString path) {
    auto read = QtConcurrent::run(&fileWorker(), [path] { return readAll(path); });
    co_return co_await read;
}

QCoro::Task<void> ErrorLogger::clearLogs() {
    const QString path = logFilePath();
    auto cleared = QtConcurrent::run(&fileWorker(), [path] { clear(path); });
    co_await cleared;
}

QCoro::Task<void> ErrorLogger::foldJournal() {
    const QString path = logFilePath();
    auto folded = QtConcurrent::run(&fileWorker(), [path] { return fold(path); });
    const QString failure = co_await folded;
    if (!failure.isEmpty()) {
        throw NorvaneError(QStringLiteral("Cannot write the error log ") % path %
                           QStringLiteral(": ") % failure);
    }
}

} // namespace norvane
