#pragma once

#include "core/storage/pg_connection.h"
#include <evm/serial_queue.h>

#include "core/async/task.h"
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

namespace norvane {

class Trigger;

// The remote log sink: errors are queued in memory and written every 5 seconds to the
// central `logs` table. A flush drains the queue in batches, oldest first, each batch
// one multi-row INSERT (so one transaction) under its own deadline; a failed batch goes
// back to the head of the queue. Database work runs on the event loop without ever
// blocking it; a tick that finds a flush still running skips, so no entry is written
// twice and none is lost while the process runs.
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
        // Entries held while the database is unreachable; the oldest go first.
        qsizetype maxQueued = 10000;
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

    QList<Entry> queued() const { return _queue; }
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
    QCoro::Task<void> _init();
    QCoro::Task<void> _connect(PgConnection::Clock::time_point deadline);
    void _startFlushTimer();
    // Without a bound, batches go on until the queue is empty, a batch fails or the
    // service is closed; with one (close()), until the bound is reached.
    QCoro::Task<void> _flushLogs(std::optional<PgConnection::Clock::time_point> bound);
    QCoro::Task<std::optional<QString>> _principalOrNull();
    // False when the batch failed and went back to the head of the queue.
    QCoro::Task<bool> _writeBatch(QList<Entry> batch, std::optional<QString> principal,
                                  PgConnection::Clock::time_point deadline);
    void _requeueAtHead(const QList<Entry>& batch);
    void _dropOverflow();
    void _reportDropped();
    PgConnection::Clock::time_point _deadline(std::chrono::milliseconds from) const;

    Options _options;
    PrincipalReader _readPrincipal;
    PgConnection _connection;
    QList<Entry> _queue;
    QTimer _timer;
    evm::SerialQueue _busy;
    Trigger* _idle;
    int _connectionAttempts = 0;
    qsizetype _droppedSinceReport = 0;
    bool _closed = false;
};

} // namespace norvane
