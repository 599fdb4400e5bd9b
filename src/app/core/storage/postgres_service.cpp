/*
 * Queues error logs in memory, mirrors them in a spool file and inserts them into PostgreSQL in
 * batches. A new entry joins the queue and is noted in the spool; a timer tick starts a flush,
 * which connects, settles a batch whose commit is uncertain, then writes batch after batch. A
 * written batch leaves the spool, one that failed before its commit returns to the head of the
 * queue, and one that failed during it waits for the server's verdict. The _busy lock keeps
 * start-up, flushes and the closing flush apart, and spool steps run in order on one worker.
 */
#include "core/storage/postgres_service.h"
#include "core/logger/console_printer.h"

#include "core/async/serial_worker.h"
#include "core/async/trigger.h"
#include "core/env/env.h"
#include "core/error/norvane_error.h"
#include "core/logger/secret_redactor.h"
#include "core/storage/secure_storage.h"
#include "platform/interrupt_watcher.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroSignal>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <cstdio>

namespace norvane {

namespace {

const QByteArray errorLevel = QByteArrayLiteral("error");

bool interruptLeftToOwner = false;

// The sink's own lines go to the console in every build and never through Log, so a
// failing sink cannot feed itself.
void printLine(const QString& line) {
    ConsolePrinter::printLine(SecretRedactor::instance().redact(line));
}

// An absent text stays absent and reaches the table as NULL, while an empty one is stored as empty
// text.
std::optional<QByteArray> utf8(const std::optional<QString>& text) {
    if (!text) {
        return std::nullopt;
    }
    return text->toUtf8();
}

// One INSERT for the whole batch: "VALUES ($1, $2, $3, $4), ($1, $2, $5, $6), ...", the
// principal and the level shared by every row. A single statement commits or fails as a
// whole.
QByteArray insertStatement(qsizetype rows) {
    QByteArray statement = QByteArrayLiteral(
        "INSERT INTO logs (principal_id, log_level, message, stacktrace) VALUES ");
    for (qsizetype row = 0; row < rows; ++row) {
        // The third row (row 2) takes $7 and $8: 3 + 2 * 2 and 4 + 2 * 2. PostgreSQL accepts at
        // most 65535 parameters in a statement, so a batch can have up to 32766 rows.
        const QByteArray message = QByteArray::number(3 + 2 * row);
        const QByteArray stack = QByteArray::number(4 + 2 * row);
        statement += (row == 0 ? "" : ", ") + QByteArrayLiteral("($1, $2, $") + message +
                     QByteArrayLiteral(", $") + stack + ')';
    }
    return statement;
}

// Must append in the order insertStatement() numbers its parameters: principal as $1, level as $2,
// then message and stack row by row. Three rows give 2 + 2 * 3 = 8 values.
template <typename Batch>
QList<std::optional<QByteArray>> insertParameters(const std::optional<QString>& principal,
                                                  const Batch& batch) {
    QList<std::optional<QByteArray>> parameters;
    parameters.reserve(2 + 2 * batch.size());
    parameters.append(utf8(principal));
    parameters.append(errorLevel);
    for (const auto& queued : batch) {
        parameters.append(queued.entry.message.toUtf8());
        parameters.append(utf8(queued.entry.stack));
    }
    return parameters;
}

template <typename Batch> QList<quint64> idsOf(const Batch& batch) {
    QList<quint64> ids;
    ids.reserve(batch.size());
    for (const auto& queued : batch) {
        ids.append(queued.id);
    }
    return ids;
}

// Stands in for a spool step when there is no spool. An empty string means success, so a caller
// that awaits the step simply goes on.
QFuture<QString> done() {
    return QtFuture::makeReadyFuture(QString());
}

// Keeps a step within the closing flush's overall bound: a step allowed 10 s with the bound 2 s
// away gets 2 s. Ordinary flushes have no bound.
PgConnection::Clock::time_point earliest(PgConnection::Clock::time_point deadline,
                                         std::optional<PgConnection::Clock::time_point> bound) {
    return bound ? std::min(deadline, *bound) : deadline;
}

} // namespace

// Takes effect only before the first instance() call, which reads the flag while building the
// service.
void PostgresService::leaveInterruptToOwner() {
    interruptLeftToOwner = true;
}

// The static is a pointer, so leaving the program does not run the destructor; close() is what
// flushes the queue and waits for the spool.
PostgresService& PostgresService::instance() {
    static PostgresService* service = [] {
        const AppEnv& env = appEnv();
        Options options;
        options.handleInterrupt = !interruptLeftToOwner;
        options.connection = {env.postgresHost(), env.postgresPort(), env.postgresDb(),
                              env.postgresUser(), env.postgresPassword()};
        options.spoolPath = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                            QStringLiteral("/remote_log_spool.bin");
        return new PostgresService(options, []() -> QCoro::Task<std::optional<QString>> {
            co_return co_await SecureStorage().read(QStringLiteral("principalId"));
        });
    }();
    return *service;
}

// Returns before the spool is read or the database tried: _init() carries on as a coroutine.
// Entries may be added at once and wait in the queue meanwhile. With an empty spool path both the
// spool and its worker stay null, and the queue lives in memory only.
PostgresService::PostgresService(Options options, PrincipalReader readPrincipal, QObject* parent)
    : QObject(parent)
    , _options(std::move(options))
    , _readPrincipal(std::move(readPrincipal))
    , _idle(new Trigger(this)) {
    _timer.setInterval(_options.flushInterval);
    connect(&_timer, &QTimer::timeout, this, [this] { flushLogs(); });
    QFuture<std::pair<QString, LogSpool::Contents>> opened;
    if (!_options.spoolPath.isEmpty()) {
        _spoolWorker.reset(newSerialWorker());
        // Shared, because each step posted to the worker holds its own reference: resetting _spool
        // on this thread does not pull the object from under steps still waiting to run.
        _spool = std::make_shared<LogSpool>(_options.spoolPath);
        // Opened before anything is appended: the worker runs its steps in order.
        opened = QtConcurrent::run(_spoolWorker.get(), [spool = _spool] {
            LogSpool::Contents contents;
            QString failure = spool->open(contents);
            return std::pair{std::move(failure), std::move(contents)};
        });
    }
    _init(std::move(opened));
}

// Waits for the steps already posted, so what the spool was asked to note before destruction is
// still carried out.
PostgresService::~PostgresService() {
    if (_spoolWorker) {
        _spoolWorker->waitForDone();
    }
}

PgConnection::Clock::time_point PostgresService::_deadline(std::chrono::milliseconds from) const {
    return PgConnection::Clock::now() + from;
}

QCoro::Task<void> PostgresService::_init(QFuture<std::pair<QString, LogSpool::Contents>> opened) {
    {
        // Held over loading and connecting, so no flush can send new entries before the backlog
        // and its uncertain batch are in place.
        const auto guard = co_await _busy.lock();
        if (_spool) {
            co_await _loadSpool(std::move(opened));
        }
        co_await _connect(_deadline(_options.connectTimeout));
    }
    // Fired after the inner block has released the lock, since close() wakes on this signal and
    // then checks whether the lock is free.
    _idle->fire();
    // close() may have run while the start was waiting; the timer and the interrupt watcher must
    // then stay off.
    if (_closed) {
        co_return;
    }
    _startFlushTimer();
    if (_options.handleInterrupt) {
        auto* watcher = new platform::InterruptWatcher(this);
        connect(watcher, &platform::InterruptWatcher::interrupted, this,
                [this]() -> QCoro::Task<void> {
                    // The exit waits for close(), so an interrupt still gives the queue its
                    // bounded last flush.
                    co_await close();
                    QCoreApplication::exit(0);
                });
    }
}

// A failed attempt is printed and signalled, not thrown, so callers check isOpen() afterwards. A
// connection that is already open is kept and not counted as an attempt.
QCoro::Task<void> PostgresService::_connect(PgConnection::Clock::time_point deadline) {
    if (_connection.isOpen()) {
        co_return;
    }
    ++_connectionAttempts;
    try {
        co_await _connection.open(_options.connection, deadline);
        printLine(QStringLiteral("✅ Connected to PostgreSQL"));
        Q_EMIT connectAttempted(true);
    } catch (const std::exception& e) {
        printLine(QStringLiteral("❌ Failed to connect to PostgreSQL: ") % errorText(e));
        Q_EMIT connectAttempted(false);
    }
}

QCoro::Task<void>
PostgresService::_loadSpool(QFuture<std::pair<QString, LogSpool::Contents>> opened) {
    auto result = co_await opened;
    const QString failure = std::move(result.first);
    LogSpool::Contents contents = std::move(result.second);
    if (!failure.isEmpty()) {
        // An unreadable spool is left as it is for a later run.
        printLine(QStringLiteral("❌ Cannot open the remote log backlog ") % _options.spoolPath %
                  QStringLiteral(": ") % failure % QStringLiteral("; it is kept in memory only"));
        _spool.reset();
        co_return;
    }
    if (!contents.problem.isEmpty()) {
        printLine(QStringLiteral("⚠️ The remote log backlog ") % _options.spoolPath %
                  QStringLiteral(" was damaged (") % contents.problem % QStringLiteral("): ") %
                  QString::number(contents.entries.size()) %
                  QStringLiteral(" entries kept, the rest cut off"));
    }
    QList<Queued> loaded;
    loaded.reserve(contents.entries.size());
    for (auto& entry : contents.entries) {
        Queued queued{entry.id, {std::move(entry.message), std::move(entry.stack)}, 0};
        // Measured as in addLog(), so the byte limit counts loaded and new entries alike.
        queued.bytes = LogSpool::entryBytes({queued.id, queued.entry.message, queued.entry.stack});
        loaded.append(std::move(queued));
    }
    if (contents.pending) {
        // Entries named in the pending note leave the normal queue, because their transaction may
        // have committed. With entries 1 to 5 loaded and 1 and 2 pending, the queue gets 3, 4 and
        // 5, and 1 and 2 wait for _settleInDoubt().
        InDoubt doubt{contents.pending->transaction, {}};
        loaded.removeIf([&](const Queued& queued) {
            if (!contents.pending->ids.contains(queued.id)) {
                return false;
            }
            doubt.batch.append(queued);
            return true;
        });
        _inDoubt = std::move(doubt);
    }
    if (!loaded.isEmpty() || _inDoubt) {
        printLine(QStringLiteral("📥 ") % QString::number(loaded.size() + inDoubt()) %
                  QStringLiteral(" logs waiting from the last run"));
    }
    // What was logged while the spool was read comes after it.
    for (const Queued& queued : loaded) {
        _queuedBytes += queued.bytes;
    }
    _queue = loaded + _queue;
    // Joining the two lists may exceed the limits even if neither did alone.
    _dropOverflow();
}

// Runs a step on the worker, after those posted earlier. The returned future is for callers that
// must wait for the disk; the others may ignore it, since the continuation handles a failure on
// this object's thread.
QFuture<QString> PostgresService::_onSpool(std::function<QString(LogSpool&)> step) {
    if (!_spool) {
        return done();
    }
    QFuture<QString> result = QtConcurrent::run(
        _spoolWorker.get(), [spool = _spool, step = std::move(step)] { return step(*spool); });
    result.then(this, [this](const QString& failure) { _spoolFailed(failure); });
    return result;
}

// Several posted steps may fail in a row; once the first has turned the spool off, the rest are
// ignored here.
void PostgresService::_spoolFailed(const QString& failure) {
    if (!failure.isEmpty() && _spool) {
        _turnSpoolOff(failure);
    }
}

// A failed pending note can arrive here twice, from _spoolFailed() and from _writeBatch(). The
// first call posts the removal, the second only waits for it. _writeBatch() needs that wait: a
// spool file that outlived the commit without a note would make a restart send the batch again.
QCoro::Task<void> PostgresService::_turnSpoolOff(QString failure) {
    if (!_spoolWorker) {
        co_return;
    }
    if (_spool) {
        printLine(QStringLiteral("❌ Cannot keep the remote log backlog in ") % _options.spoolPath %
                  QStringLiteral(": ") % failure % QStringLiteral("; it is kept in memory only"));
        // A spool that no longer follows the queue is removed, so a restart sends nothing
        // twice.
        _spoolWorker->start([spool = _spool] { spool->discard(); });
        _spool.reset();
    }
    // Whoever turned it off, the removal has run once this step on the worker has.
    auto removed = QtConcurrent::run(_spoolWorker.get(), [] {});
    co_await removed;
}

void PostgresService::_startFlushTimer() {
    _timer.stop();
    _timer.start();
}

// Leaves out entries that are being written at the moment and those of an uncertain batch, as both
// have been taken off the queue.
QList<PostgresService::Entry> PostgresService::queued() const {
    QList<Entry> entries;
    entries.reserve(_queue.size());
    for (const Queued& queued : _queue) {
        entries.append(queued.entry);
    }
    return entries;
}

void PostgresService::addLog(QString message, std::optional<QString> stack) {
    // The id ties the entry in memory to its spool record. Being random, it needs no counter
    // carried over from one run to the next.
    LogSpool::Entry spooled{QRandomGenerator::global()->generate64(), std::move(message),
                            std::move(stack)};
    Queued queued{spooled.id, {spooled.message, spooled.stack}, LogSpool::entryBytes(spooled)};
    _queuedBytes += queued.bytes;
    _queue.append(std::move(queued));
    // Posted before the overflow check: if that drops this very entry, its removal must follow its
    // append in the spool.
    _onSpool([spooled = std::move(spooled)](LogSpool& spool) { return spool.append(spooled); });
    _dropOverflow();
}

// Drops from the oldest end until both limits hold; exactly maxQueued entries are still allowed.
// With a limit of 1000 and 1003 queued, three go. A single entry larger than maxQueuedBytes is
// dropped too, even when it is alone.
void PostgresService::_dropOverflow() {
    QList<quint64> dropped;
    while (!_queue.isEmpty() &&
           (_queue.size() > _options.maxQueued || _queuedBytes > _options.maxQueuedBytes)) {
        const Queued oldest = _queue.takeFirst();
        _queuedBytes -= oldest.bytes;
        dropped.append(oldest.id);
    }
    if (!dropped.isEmpty()) {
        // Only counted here and reported at the next flush, so a burst prints one line instead of
        // one for each entry.
        _droppedSinceReport += dropped.size();
        _onSpool([dropped](LogSpool& spool) { return spool.remove(dropped); });
    }
}

void PostgresService::_reportDropped() {
    if (_droppedSinceReport > 0) {
        printLine(QStringLiteral("⚠️ Remote log queue full: dropped ") %
                  QString::number(_droppedSinceReport) % QStringLiteral(" oldest entries"));
        _droppedSinceReport = 0;
    }
}

// Puts a batch back before newer entries, so the order of logging holds. Its bytes are added
// because they are not in the total while the batch is off the queue. The spool needs no new
// append, as the records were not removed. If the limits are now exceeded, this batch loses
// entries first.
void PostgresService::_requeueAtHead(const QList<Queued>& batch) {
    for (const Queued& queued : batch) {
        _queuedBytes += queued.bytes;
    }
    _queue = batch + _queue;
    _dropOverflow();
}

// Called once the commit is certain. The entries leave the spool only here, not when they are
// taken off the queue, so a crash during the write does not lose them.
void PostgresService::_written(const QList<Queued>& batch) {
    printLine(QStringLiteral("📦 Inserted ") % QString::number(batch.size()) %
              QStringLiteral(" logs to DB"));
    _onSpool([ids = idsOf(batch)](LogSpool& spool) { return spool.remove(ids); });
}

QCoro::Task<void> PostgresService::flushLogs() {
    _reportDropped();
    // A tick that comes while the previous flush still runs leaves the work to it.
    if ((_queue.isEmpty() && !_inDoubt) || _busy.isLocked() || _closed) {
        co_return;
    }
    {
        // Nothing suspends between the check above and this lock, so it is taken without waiting.
        const auto guard = co_await _busy.lock();
        co_await _flushLogs(std::nullopt);
    }
    _idle->fire();
    Q_EMIT flushFinished();
}

// The caller must hold _busy. Only close() passes a bound. Without one, a flush stops between
// batches once _closed is set and leaves the rest to close(), which works against a deadline. Any
// failure ends the flush, and a later tick tries again.
QCoro::Task<void>
PostgresService::_flushLogs(std::optional<PgConnection::Clock::time_point> bound) {
    std::optional<QString> principal;
    bool principalRead = false;
    while (!_queue.isEmpty() || _inDoubt) {
        if ((_closed && !bound) || (bound && PgConnection::Clock::now() >= *bound)) {
            co_return;
        }
        // Repeated for each round, because a failed statement may have closed the connection.
        co_await _connect(earliest(_deadline(_options.connectTimeout), bound));
        if (!_connection.isOpen()) {
            co_return;
        }
        // Settled before any new batch: only one uncertain batch can be held, and a second would
        // overwrite it. Its entries are also older than those queued.
        if (_inDoubt) {
            if (!co_await _settleInDoubt(earliest(_deadline(_options.statementTimeout), bound))) {
                co_return;
            }
            continue;
        }
        // Read once per flush and shared by its batches; the next flush asks again and so picks up
        // a change.
        if (!principalRead) {
            principal = co_await _principalOrNull();
            principalRead = true;
        }
        // The waits above let other calls change the queue, so it is checked again before a batch
        // is cut.
        if (_queue.isEmpty()) {
            co_return;
        }
        // With a batch size of 100, 250 entries go as 100, 100 and 50. The batch leaves the queue
        // before it is written, so an overflow in the meantime cannot drop entries that are on
        // their way.
        const QList<Queued> batch = _queue.first(std::min(_queue.size(), _options.batchSize));
        _queue.remove(0, batch.size());
        for (const Queued& queued : batch) {
            _queuedBytes -= queued.bytes;
        }
        const auto deadline = earliest(_deadline(_options.statementTimeout), bound);
        if (!co_await _writeBatch(batch, principal, deadline)) {
            co_return;
        }
    }
}

QCoro::Task<std::optional<QString>> PostgresService::_principalOrNull() {
    try {
        co_return co_await _readPrincipal();
    } catch (const std::exception& e) {
        // Rows without a principal beat a batch that could never be written.
        printLine(QStringLiteral("❌ Failed to read the principal for the logs: ") % errorText(e));
    }
    co_return std::nullopt;
}

// Returns true only when the commit succeeded. A failure before COMMIT puts the batch back in the
// queue; a failure from COMMIT onwards moves it to _inDoubt.
QCoro::Task<bool> PostgresService::_writeBatch(QList<Queued> batch,
                                               std::optional<QString> principal,
                                               PgConnection::Clock::time_point deadline) {
    QString failure;
    bool commitAsked = false;
    quint64 transaction = 0;
    try {
        co_await _connection.execute(QByteArray("BEGIN"), {}, deadline);
        // The id must be known before the commit: if the connection breaks during COMMIT, it is
        // the only way to ask for the outcome later.
        const auto id =
            co_await _connection.execute(QByteArray("SELECT txid_current()"), {}, deadline);
        bool valid = false;
        transaction = id ? id->toULongLong(&valid) : 0;
        if (!valid) {
            throw NorvaneError(QStringLiteral("the database gave no transaction id"));
        }
        co_await _connection.execute(insertStatement(batch.size()),
                                     insertParameters(principal, batch), deadline);
        // The note of the batch reaches the disk before the commit is asked for; without it
        // a restart could not tell whether the batch is in the table.
        auto noted = _onSpool([pending = LogSpool::Pending{transaction, idsOf(batch)}](
                                  LogSpool& spool) { return spool.markPending(pending); });
        if (const QString notFailure = co_await noted; !notFailure.isEmpty()) {
            co_await _turnSpoolOff(notFailure);
        }
        // Set before the wait, since from here on an error no longer proves that the rows are
        // missing.
        commitAsked = true;
        co_await _connection.execute(QByteArray("COMMIT"), {}, deadline);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (failure.isEmpty()) {
        _written(batch);
        co_return true;
    }
    printLine(QStringLiteral("❌ Failed to flush logs: ") % failure);
    if (commitAsked) {
        // The commit may have happened: the server's record of the transaction decides.
        _inDoubt = InDoubt{transaction, std::move(batch)};
        co_return false;
    }
    // After a failed statement the open transaction refuses further ones until it is rolled back.
    // If ROLLBACK fails too, closing the connection makes the server drop the transaction.
    if (_connection.isOpen()) {
        try {
            co_await _connection.execute(QByteArray("ROLLBACK"), {}, deadline);
        } catch (const std::exception&) {
            _connection.close();
        }
    }
    _requeueAtHead(batch);
    co_return false;
}

// Needs _inDoubt to be set. Returns true once the outcome is known, so the flush can go on, and
// false when there is no verdict yet; the batch then stays in _inDoubt for a later flush.
QCoro::Task<bool> PostgresService::_settleInDoubt(PgConnection::Clock::time_point deadline) {
    std::optional<QByteArray> status;
    // A named list: GCC 12 cannot keep a braced list in a coroutine's frame.
    QList<std::optional<QByteArray>> parameters;
    parameters.append(QByteArray::number(_inDoubt->transaction));
    try {
        status = co_await _connection.execute(QByteArray("SELECT txid_status($1)"),
                                              std::move(parameters), deadline);
    } catch (const std::exception& e) {
        printLine(QStringLiteral("❌ Failed to flush logs: ") % errorText(e));
        co_return false;
    }
    if (status == QByteArray("in progress")) {
        // The server has not yet noticed that the connection of that commit is gone.
        co_return false;
    }
    InDoubt settled = std::move(*_inDoubt);
    _inDoubt.reset();
    if (status == QByteArray("committed")) {
        _written(settled.batch);
        co_return true;
    }
    // Aborted, or too old for the server to remember (NULL): sent again.
    _onSpool([](LogSpool& spool) { return spool.clearPending(); });
    _requeueAtHead(settled.batch);
    co_return true;
}

// Setting _closed first makes new ticks return at once and a running flush stop after its current
// batch. The deadline is taken before waiting for that flush, so both share one bound: of 5 s, a 3
// s wait leaves 2 s for the last flush.
QCoro::Task<void> PostgresService::close() {
    if (_closed) {
        co_return;
    }
    _closed = true;
    _timer.stop();
    const auto deadline = _deadline(_options.closeFlushBound);
    if (_busy.isLocked()) {
        co_await qCoro(_idle, &Trigger::fired, _options.closeFlushBound);
    }
    // If the lock is still held after the wait, the last flush is skipped; entries noted in the
    // spool are there for the next run.
    if (!_busy.isLocked() && !_queue.isEmpty()) {
        const auto guard = co_await _busy.lock();
        co_await _flushLogs(deadline);
    }
    _connection.close();
    if (_spoolWorker) {
        // What the spool was asked to note is on disk before the process may end.
        auto noted = QtConcurrent::run(_spoolWorker.get(), [] {});
        co_await noted;
    }
    printLine(QStringLiteral("🔌 Disconnected from PostgreSQL"));
}

} // namespace norvane
