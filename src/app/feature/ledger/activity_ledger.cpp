#include "feature/ledger/activity_ledger.h"

#include "core/async/serial_worker.h"
#include "feature/ledger/owed_mint_table.h"

#include <QCoroFuture>
#include <QSqlDatabase>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace norvane {

QString ActivityLedger::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/activity.sqlite";
}

template <class Job> auto ActivityLedger::run(Job job) {
    return QtConcurrent::run(
        _worker.get(), [database = _database, job = std::move(job)] { return job(*database); });
}

ActivityLedger::ActivityLedger(QString path, Access access)
    : _database(std::make_shared<LedgerDatabase>(std::move(path)))
    , _worker(newSerialWorker()) {
    _opening = run([access](LedgerDatabase& database) {
        return access == Access::readOnly ? database.openForReading()
                                          : database.open(QDateTime::currentDateTimeUtc());
    });
}

ActivityLedger::~ActivityLedger() {
    // The connection belongs to the worker's thread and is closed there.
    run([](LedgerDatabase& database) { database.close(); });
    _worker->waitForDone();
}

// Futures are held in variables: GCC 12 destroys temporaries of a co_await operand
// twice.

QCoro::Task<LedgerDatabase::Opening> ActivityLedger::opened() {
    auto opening = _opening;
    co_return co_await opening;
}

QCoro::Task<QString> ActivityLedger::insert(LedgerEntry entry) {
    auto job = run(
        [entry = std::move(entry)](LedgerDatabase& database) { return database.insert(entry); });
    co_return co_await job;
}

QCoro::Task<QString> ActivityLedger::update(QString key, LedgerChanges changes) {
    auto job = run([key = std::move(key), changes = std::move(changes)](LedgerDatabase& database) {
        return database.update(key, changes);
    });
    co_return co_await job;
}

QCoro::Task<int> ActivityLedger::prune(QDateTime now) {
    auto job = run([now](LedgerDatabase& database) { return database.prune(now); });
    co_return co_await job;
}

QCoro::Task<QList<LedgerEntry>> ActivityLedger::recent(int limit,
                                                       std::optional<TaskOutcome> outcome,
                                                       std::optional<qint64> beforeId) {
    auto job = run([limit, outcome, beforeId](LedgerDatabase& database) {
        return database.recent(limit, outcome, beforeId);
    });
    co_return co_await job;
}

QCoro::Task<std::optional<LedgerEntry>> ActivityLedger::lastTask() {
    auto job = run([](LedgerDatabase& database) { return database.lastTask(); });
    co_return co_await job;
}

QCoro::Task<QList<DayCounts>> ActivityLedger::dailyCounts(QDate first) {
    auto job = run([first](LedgerDatabase& database) { return database.dailyCounts(first); });
    co_return co_await job;
}

QCoro::Task<QString> ActivityLedger::exportCsv(QString file, std::optional<TaskOutcome> outcome) {
    auto job = run([file = std::move(file), outcome](LedgerDatabase& database) {
        return database.exportCsv(file, outcome);
    });
    co_return co_await job;
}

namespace {

QSqlDatabase connectionOf(const LedgerDatabase& database) {
    return QSqlDatabase::database(database.connectionName(), false);
}

} // namespace

QCoro::Task<OwedInsert> ActivityLedger::addOwedMint(OwedMint entry) {
    auto job = run([entry = std::move(entry)](LedgerDatabase& database) {
        QSqlDatabase connection = connectionOf(database);
        OwedMint row = entry;
        OwedInsert written;
        written.error = owedMintTable::insert(connection, row);
        written.id = row.id;
        return written;
    });
    co_return co_await job;
}

QCoro::Task<QString> ActivityLedger::noteOwedSent(qint64 id, OwedStep step, QString hash,
                                                  qint64 nonce) {
    auto job = run([id, step, hash = std::move(hash), nonce](LedgerDatabase& database) {
        QSqlDatabase connection = connectionOf(database);
        return owedMintTable::noteSent(connection, id, step, hash, nonce);
    });
    co_return co_await job;
}

QCoro::Task<QString> ActivityLedger::noteOwedMined(qint64 id, OwedStep step, QString hash) {
    auto job = run([id, step, hash = std::move(hash)](LedgerDatabase& database) {
        QSqlDatabase connection = connectionOf(database);
        return owedMintTable::noteMined(connection, id, step, hash);
    });
    co_return co_await job;
}

QCoro::Task<QString> ActivityLedger::noteOwedFailure(qint64 id, QString error, QDateTime nextTry) {
    auto job = run([id, error = std::move(error), nextTry](LedgerDatabase& database) {
        QSqlDatabase connection = connectionOf(database);
        return owedMintTable::noteFailure(connection, id, error, nextTry);
    });
    co_return co_await job;
}

QCoro::Task<QString> ActivityLedger::settleOwedMint(qint64 id, QDateTime at) {
    auto job = run([id, at](LedgerDatabase& database) {
        QSqlDatabase connection = connectionOf(database);
        return owedMintTable::settle(connection, id, at);
    });
    co_return co_await job;
}

QCoro::Task<QList<OwedMint>> ActivityLedger::openOwedMints() {
    auto job = run([](LedgerDatabase& database) {
        QSqlDatabase connection = connectionOf(database);
        return owedMintTable::open(connection);
    });
    co_return co_await job;
}

QCoro::Task<QList<OwedMintNote>> ActivityLedger::openOwedMintNotes() {
    auto job = run([](LedgerDatabase& database) {
        QSqlDatabase connection = connectionOf(database);
        return owedMintTable::openNotes(connection);
    });
    co_return co_await job;
}

} // namespace norvane
