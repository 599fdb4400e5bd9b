#include "core/storage/postgres_service.h"

#include "core/async/trigger.h"
#include "core/env/env.h"
#include "core/error/norvane_error.h"
#include "core/logger/secret_redactor.h"
#include "core/storage/secure_storage.h"
#include "platform/interrupt_watcher.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <cstdio>

namespace norvane {

namespace {

const QByteArray insertStatement = QByteArrayLiteral(
    "INSERT INTO logs (principal_id, log_level, message, stacktrace) VALUES ($1, $2, $3, $4)");
const QByteArray beginStatement = QByteArrayLiteral("BEGIN");
const QByteArray commitStatement = QByteArrayLiteral("COMMIT");
const QByteArray rollbackStatement = QByteArrayLiteral("ROLLBACK");
const QByteArray errorLevel = QByteArrayLiteral("error");

// One row's parameters; built outside the coroutines (GCC 12 mishandles some
// initializer lists inside them).
QList<std::optional<QByteArray>> rowParameters(const std::optional<QByteArray>& principal,
                                               const PostgresService::Entry& entry);

// The sink's own lines go to the console in every build and never through Log, so a
// failing sink cannot feed itself.
void printLine(const QString& line) {
    std::fputs(qUtf8Printable(SecretRedactor::instance().redact(line) + u'\n'), stdout);
    std::fflush(stdout);
}

std::optional<QByteArray> utf8(const std::optional<QString>& text) {
    if (!text) {
        return std::nullopt;
    }
    return text->toUtf8();
}

QList<std::optional<QByteArray>> rowParameters(const std::optional<QByteArray>& principal,
                                               const PostgresService::Entry& entry) {
    return {principal, errorLevel, entry.message.toUtf8(), utf8(entry.stack)};
}

} // namespace

PostgresService& PostgresService::instance() {
    static PostgresService* service = [] {
        const AppEnv& env = appEnv();
        Options options;
        options.connection = {env.postgresHost(), env.postgresPort(), env.postgresDb(),
                              env.postgresUser(), env.postgresPassword()};
        return new PostgresService(options, []() -> QCoro::Task<std::optional<QString>> {
            co_return co_await SecureStorage().read(QStringLiteral("principalId"));
        });
    }();
    return *service;
}

PostgresService::PostgresService(Options options, PrincipalReader readPrincipal, QObject* parent)
    : QObject(parent)
    , _options(std::move(options))
    , _readPrincipal(std::move(readPrincipal))
    , _idle(new Trigger(this)) {
    _timer.setInterval(_options.flushInterval);
    connect(&_timer, &QTimer::timeout, this, [this] { flushLogs(); });
    _init();
}

PostgresService::~PostgresService() = default;

PgConnection::Clock::time_point PostgresService::_deadline(std::chrono::milliseconds from) const {
    return PgConnection::Clock::now() + from;
}

QCoro::Task<void> PostgresService::_init() {
    {
        const auto guard = co_await _busy.lock();
        co_await _connect(_deadline(_options.connectTimeout));
    }
    _idle->fire();
    if (_closed) {
        co_return;
    }
    _startFlushTimer();
    if (_options.handleInterrupt) {
        auto* watcher = new platform::InterruptWatcher(this);
        connect(watcher, &platform::InterruptWatcher::interrupted, this,
                [this]() -> QCoro::Task<void> {
                    co_await close();
                    QCoreApplication::exit(0);
                });
    }
}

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

void PostgresService::_startFlushTimer() {
    _timer.stop();
    _timer.start();
}

void PostgresService::addLog(QString message, std::optional<QString> stack) {
    _queue.append({std::move(message), std::move(stack)});
    _dropOverflow();
}

void PostgresService::_dropOverflow() {
    const qsizetype excess = _queue.size() - _options.maxQueued;
    if (excess > 0) {
        _queue.remove(0, excess);
        _droppedSinceReport += excess;
    }
}

void PostgresService::_reportDropped() {
    if (_droppedSinceReport > 0) {
        printLine(QStringLiteral("⚠️ Remote log queue full: dropped ") %
                  QString::number(_droppedSinceReport) % QStringLiteral(" oldest entries"));
        _droppedSinceReport = 0;
    }
}

void PostgresService::_requeueAtHead(const QList<Entry>& batch) {
    _queue = batch + _queue;
    _dropOverflow();
}

QCoro::Task<void> PostgresService::flushLogs() {
    _reportDropped();
    // A tick that comes while the previous flush still runs leaves the work to it.
    if (_queue.isEmpty() || _busy.isHeld() || _closed) {
        co_return;
    }
    {
        const auto guard = co_await _busy.lock();
        co_await _flushLogs(_deadline(_options.statementTimeout + _options.connectTimeout));
    }
    _idle->fire();
    Q_EMIT flushFinished();
}

QCoro::Task<void> PostgresService::_flushLogs(PgConnection::Clock::time_point deadline) {
    if (_queue.isEmpty()) {
        co_return;
    }
    co_await _connect(std::min(deadline, _deadline(_options.connectTimeout)));
    if (!_connection.isOpen()) {
        co_return;
    }
    const QList<Entry> batch = std::exchange(_queue, {});
    std::optional<QString> principal;
    try {
        principal = co_await _readPrincipal();
    } catch (const std::exception& e) {
        // Unlike a plain drop, the batch waits for the next tick.
        printLine(QStringLiteral("❌ Failed to flush logs: ") % errorText(e));
        _requeueAtHead(batch);
        co_return;
    }
    co_await _writeBatch(batch, principal, deadline);
}

QCoro::Task<void> PostgresService::_writeBatch(QList<Entry> batch, std::optional<QString> principal,
                                               PgConnection::Clock::time_point deadline) {
    QString failure;
    try {
        const auto principalText = utf8(principal);
        co_await _connection.execute(beginStatement, {}, deadline);
        for (const Entry& entry : batch) {
            co_await _connection.execute(insertStatement, rowParameters(principalText, entry),
                                         deadline);
        }
        co_await _connection.execute(commitStatement, {}, deadline);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (failure.isEmpty()) {
        printLine(QStringLiteral("📦 Inserted ") % QString::number(batch.size()) %
                  QStringLiteral(" logs to DB"));
        co_return;
    }
    co_await _rollback();
    printLine(QStringLiteral("❌ Failed to flush logs: ") % failure);
    _requeueAtHead(batch);
}

QCoro::Task<void> PostgresService::_rollback() {
    if (!_connection.isOpen()) {
        co_return;
    }
    bool rolledBack = true;
    try {
        co_await _connection.execute(rollbackStatement, {}, _deadline(_options.statementTimeout));
    } catch (const std::exception&) {
        rolledBack = false;
    }
    if (!rolledBack) {
        _connection.close();
    }
}

QCoro::Task<void> PostgresService::close() {
    if (_closed) {
        co_return;
    }
    _closed = true;
    _timer.stop();
    const auto deadline = _deadline(_options.closeFlushBound);
    if (_busy.isHeld()) {
        co_await qCoro(_idle, &Trigger::fired, _options.closeFlushBound);
    }
    if (!_busy.isHeld() && !_queue.isEmpty()) {
        const auto guard = co_await _busy.lock();
        co_await _flushLogs(deadline);
    }
    _connection.close();
    printLine(QStringLiteral("🔌 Disconnected from PostgreSQL"));
}

} // namespace norvane
