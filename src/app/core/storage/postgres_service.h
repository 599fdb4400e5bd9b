#pragma once

#include "core/storage/log_spool.h"
#include "core/storage/pg_connection.h"
#include <evm/serial_queue.h>

#include "core/async/task.h"
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

namespace norvane {

class Trigger;

// The remote log sink: errors are queued and written every 5 seconds to the central
// `logs` table. A flush drains the queue in batches, oldest first, each batch one
// multi-row INSERT in one transaction under its own deadline; a failed batch goes back to
// the head of the queue. Database work runs on the event loop without ever blocking it; a
// tick that finds a flush still running skips.
//
// With a spool file the queue is also kept on disk (on a worker thread), so what a crash
// interrupts is sent after the restart. No entry is written twice: before a batch's
// commit the spool notes the batch with the server's transaction id, and when the outcome
// of that commit is not known (a crash, a lost connection) the server is asked whether
// that transaction committed before the batch is sent again.
class PostgresService : public QObject {
    Q_OBJECT
public:
    struct Entry {
        QString message;
        std::optional<QString> stack;
        bool operator==(const Entry&) const = default;
    };

    struct Options {
        PgConnection::Settings connection;
        std::chrono::milliseconds flushInterval{5000};
        std::chrono::milliseconds connectTimeout{5000};
        // The bound of writing one batch.
        std::chrono::milliseconds statementTimeout{10000};
        qsizetype batchSize = 500;
        // How long close() may spend writing what is still queued.
        std::chrono::milliseconds closeFlushBound{2000};
        // Entries held while the database is unreachable; past either bound the oldest go.
        qsizetype maxQueued = 10000;
        qint64 maxQueuedBytes = 10 * 1024 * 1024;
        // The file that keeps the queue across restarts; none when empty.
        QString spoolPath;
        bool handleInterrupt = true;
    };

    using PrincipalReader = std::function<QCoro::Task<std::optional<QString>>()>;

    // The one service, created on first use from the configuration and the store.
    static PostgresService& instance();
    // Before the first instance(): whoever runs the process ends it on the interrupt
    // signal (closing this service on the way), so the one service does not listen for it.
    static void leaveInterruptToOwner();

    PostgresService(Options options, PrincipalReader readPrincipal, QObject* parent = nullptr);
    ~PostgresService() override;

    void addLog(QString message, std::optional<QString> stack);
    // Stops the timer, writes what is queued (bounded in time), then disconnects.
    QCoro::Task<void> close();

    // Waiting to be sent, oldest first (a batch whose commit is in doubt is not among them).
    QList<Entry> queued() const;
    // The batch whose commit was asked for and whose outcome is not yet known.
    qsizetype inDoubt() const { return _inDoubt ? _inDoubt->batch.size() : 0; }
    bool isSpooling() const { return _spool != nullptr; }
    bool isConnected() const { return _connection.isOpen(); }
    int connectionAttempts() const { return _connectionAttempts; }
    bool isFlushing() const { return _busy.isLocked(); }
    // One flush, as a timer tick runs it.
    QCoro::Task<void> flushLogs();

Q_SIGNALS:
    // After each connection attempt and each flush (for observers and tests).
    void connectAttempted(bool connected);
    void flushFinished();

private:
    struct Queued {
        quint64 id = 0;
        Entry entry;
        qint64 bytes = 0;
    };
    struct InDoubt {
        quint64 transaction = 0;
        QList<Queued> batch;
    };

    QCoro::Task<void> _init(QFuture<std::pair<QString, LogSpool::Contents>> opened);
    QCoro::Task<void> _loadSpool(QFuture<std::pair<QString, LogSpool::Contents>> opened);
    // Runs `step` on the spool's worker; a failure turns the spool off for this run.
    QFuture<QString> _onSpool(std::function<QString(LogSpool&)> step);
    void _spoolFailed(const QString& failure);
    QCoro::Task<void> _turnSpoolOff(QString failure);
    // Asks the server how the batch in doubt ended; false when it cannot tell yet.
    QCoro::Task<bool> _settleInDoubt(PgConnection::Clock::time_point deadline);
    QCoro::Task<void> _connect(PgConnection::Clock::time_point deadline);
    void _startFlushTimer();
    // Without a bound, batches go on until the queue is empty, a batch fails or the
    // service is closed; with one (close()), until the bound is reached.
    QCoro::Task<void> _flushLogs(std::optional<PgConnection::Clock::time_point> bound);
    QCoro::Task<std::optional<QString>> _principalOrNull();
    // False when the batch failed and went back to the head of the queue.
    QCoro::Task<bool> _writeBatch(QList<Queued> batch, std::optional<QString> principal,
                                  PgConnection::Clock::time_point deadline);
    void _requeueAtHead(const QList<Queued>& batch);
    void _written(const QList<Queued>& batch);
    void _dropOverflow();
    void _reportDropped();
    PgConnection::Clock::time_point _deadline(std::chrono::milliseconds from) const;

    Options _options;
    PrincipalReader _readPrincipal;
    PgConnection _connection;
    QList<Queued> _queue;
    qint64 _queuedBytes = 0;
    std::optional<InDoubt> _inDoubt;
    std::unique_ptr<QThreadPool> _spoolWorker;
    // Used on the worker only; null once the spool is off.
    std::shared_ptr<LogSpool> _spool;
    QTimer _timer;
    evm::SerialQueue _busy;
    Trigger* _idle;
    int _connectionAttempts = 0;
    qsizetype _droppedSinceReport = 0;
    bool _closed = false;
};

} // namespace norvane
