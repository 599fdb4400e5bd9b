#pragma once

#include "core/async/task.h"
#include "feature/ledger/ledger_database.h"
#include "feature/ledger/owed_mint.h"

#include <QFuture>
#include <QString>
#include <memory>

class QThreadPool;

namespace norvane {

// The activity ledger: every task the node received and where it ended up, kept in
// SQLite in the application data folder. All file work runs on one worker thread that
// owns the connection, in the order it was asked for, so the UI thread never waits on
// the disk and a row is always written before it is updated.
class ActivityLedger {
public:
    // The ledger file in the application data folder.
    static QString defaultPath();

    enum class Access { readWrite, readOnly };

    // Starts opening the file at once on the worker. Only the client that keeps the
    // ledger opens it for writing; a reader (another process) changes nothing.
    explicit ActivityLedger(QString path = defaultPath(), Access access = Access::readWrite);
    // Waits for the writes already asked for, then closes the file.
    ~ActivityLedger();
    ActivityLedger(const ActivityLedger&) = delete;
    ActivityLedger& operator=(const ActivityLedger&) = delete;

    // How the opening went.
    QCoro::Task<LedgerDatabase::Opening> opened();

    // Each gives the failure, or an empty text.
    QCoro::Task<QString> insert(LedgerEntry entry);
    QCoro::Task<QString> update(QString key, LedgerChanges changes);
    // The number of rows removed, or -1.
    QCoro::Task<int> prune(QDateTime now);

    QCoro::Task<QList<LedgerEntry>> recent(int limit,
                                           std::optional<TaskOutcome> outcome = std::nullopt,
                                           std::optional<qint64> beforeId = std::nullopt);
    QCoro::Task<std::optional<LedgerEntry>> lastTask();
    QCoro::Task<QList<DayCounts>> dailyCounts(QDate first);
    // The failure, or an empty text.
    QCoro::Task<QString> exportCsv(QString file, std::optional<TaskOutcome> outcome);

    // Owed rewards (see OwedMint and owedMintTable). Each write gives its failure, or an
    // empty text, once it is committed.
    QCoro::Task<OwedInsert> addOwedMint(OwedMint entry);
    QCoro::Task<QString> noteOwedSent(qint64 id, OwedStep step, QString hash, qint64 nonce);
    QCoro::Task<QString> noteOwedMined(qint64 id, OwedStep step, QString hash);
    QCoro::Task<QString> noteOwedFailure(qint64 id, QString error, QDateTime nextTry);
    QCoro::Task<QString> settleOwedMint(qint64 id, QDateTime at);
    QCoro::Task<QList<OwedMint>> openOwedMints();
    QCoro::Task<QList<OwedMintNote>> openOwedMintNotes();

    const QString& path() const { return _database->path(); }

private:
    template <class Job> auto run(Job job);

    std::shared_ptr<LedgerDatabase> _database;
    std::unique_ptr<QThreadPool> _worker;
    QFuture<LedgerDatabase::Opening> _opening;
};

} // namespace norvane
