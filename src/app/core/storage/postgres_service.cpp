#include "core/storage/postgres_service.h"
#include "core/logger/console_printer.h"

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

const QByteArray errorLevel = QByteArrayLiteral("error");

bool interruptLeftToOwner = false;

// The sink's own lines go to the console in every build and never through Log, so a
// failing sink cannot feed itself.
void printLine(const QString& line) {
    ConsolePrinter::printLine(SecretRedactor::instance().redact(line));
}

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
        const QByteArray message = QByteArray::number(3 + 2 * row);
        const QByteArray stack = QByteArray::number(4 + 2 * row);
        statement += (row == 0 ? "" : ", ") + QByteArrayLiteral("($1, $2, $") + message +
                     QByteArrayLiteral(", $") + stack + ')';
    }
    return statement;
}

QList<std::optional<QByteArray>> insertParameters(const std::optional<QString>& principal,
                                                  const QList<PostgresService::Entry>& batch) {
    QList<std::optional<QByteArray>> parameters;
    parameters.reserve(2 + 2 * batch.size());
    parameters.append(utf8(principal));
    parameters.append(errorLevel);
    for (const auto& entry : batch) {
        parameters.append(entry.message.toUtf8());
        parameters.append(utf8(entry.stack));
    }
    return parameters;
}

PgConnection::Clock::time_point earliest(PgConnection::Clock::time_point deadline,
                                         std::optional<PgConnection::Clock::time_point> bound) {
    return bound ? std::min(deadline, *bound) : deadline;
}

} // namespace

void PostgresService::leaveInterruptToOwner() {
    interruptLeftToOwner = true;
}

PostgresService& PostgresService::instance() {
    static PostgresService* service = [] {
        const AppEnv& env = appEnv();
        Options options;
        options.handleInterrupt = !interruptLeftToOwner;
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
    if (_queue.isEmpty() || _busy.isLocked() || _closed) {
        co_return;
    }
    {
        const auto guard = co_await _busy.lock();
        co_await _flushLogs(std::nullopt);
    }
    _idle->fire();
    Q_EMIT flushFinished();
}

QCoro::Task<void>
PostgresService::_flushLogs(std::optional<PgConnection::Clock::time_point> bound) {
    std::optional<QString> principal;
    bool principalRead = false;
    while (!_queue.isEmpty()) {
        if ((_closed && !bound) || (bound && PgConnection::Clock::now() >= *bound)) {
            co_return;
        }
        co_await _connect(earliest(_deadline(_options.connectTimeout), bound));
        if (!_connection.isOpen()) {
            co_return;
        }
        if (!principalRead) {
            principal = co_await _principalOrNull();
            principalRead = true;
        }
        if (_queue.isEmpty()) {
            co_return;
        }
        const QList<Entry> batch = _queue.first(std::min(_queue.size(), _options.batchSize));
        _queue.remove(0, batch.size());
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

QCoro::Task<bool> PostgresService::_writeBatch(QList<Entry> batch, std::optional<QString> principal,
                                               PgConnection::Clock::time_point deadline) {
    QString failure;
    try {
        co_await _connection.execute(insertStatement(batch.size()),
                                     insertParameters(principal, batch), deadline);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (failure.isEmpty()) {
        printLine(QStringLiteral("📦 Inserted ") % QString::number(batch.size()) %
                  QStringLiteral(" logs to DB"));
        co_return true;
    }
    printLine(QStringLiteral("❌ Failed to flush logs: ") % failure);
    _requeueAtHead(batch);
    co_return false;
}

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
    if (!_busy.isLocked() && !_queue.isEmpty()) {
        const auto guard = co_await _busy.lock();
        co_await _flushLogs(deadline);
    }
    _connection.close();
    printLine(QStringLiteral("🔌 Disconnected from PostgreSQL"));
}

} // namespace norvane
