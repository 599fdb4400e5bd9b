/*
 * Runs libpq's non-blocking calls as coroutines on the Qt event loop. Opening resolves the host,
 * starts the connection and polls it to completion; executing sends one statement, flushes it and
 * reads results until libpq has no more. Both suspend in waitForSocket, and every wait of a call
 * counts against the one absolute deadline it was given. The object owns the libpq handle, so
 * calls must not overlap, and a statement needs a successful open first.
 */
#include "core/storage/pg_connection.h"

#include "core/async/trigger.h"
#include "core/error/norvane_error.h"

#include <QCoroSignal>
#include <QHostAddress>
#include <QHostInfo>
#include <QSocketNotifier>
#include <libpq-fe.h>
#include <vector>

namespace norvane {

namespace {

// A passed deadline gives 0 ms, not a negative value, which QCoro would take as no timeout at all.
// Fractions are cut: 2.7 ms left gives 2 ms.
std::chrono::milliseconds remaining(PgConnection::Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - PgConnection::Clock::now());
    return std::max(left, std::chrono::milliseconds(0));
}

// Resolves a host name without blocking; a literal address is returned as it is.
QCoro::Task<QString> resolveAddress(QString host, PgConnection::Clock::time_point deadline) {
    if (!QHostAddress(host).isNull()) {
        co_return host;
    }
    Trigger finished;
    QHostInfo result;
    bool done = false;
    // The lookup reports to `finished`; if this step ends first, the receiver is gone
    // and the late answer is dropped.
    QHostInfo::lookupHost(host, &finished, [&](const QHostInfo& info) {
        // The answer is stored before the trigger fires, because firing may resume the waiting
        // coroutine, which reads both variables.
        result = info;
        done = true;
        finished.fire();
    });
    co_await qCoro(&finished, &Trigger::fired, remaining(deadline));
    if (!done) {
        throw NorvaneError(QStringLiteral("Looking up ") % host % QStringLiteral(" timed out"));
    }
    if (result.error() != QHostInfo::NoError || result.addresses().isEmpty()) {
        throw NorvaneError(QStringLiteral("Cannot find the host ") % host % QStringLiteral(": ") %
                           result.errorString());
    }
    // Only the first address is passed on; the others of a host with several are not tried.
    co_return result.addresses().constFirst().toString();
}

} // namespace

PgConnection::~PgConnection() {
    close();
}

// Reports what libpq has noticed so far: a connection the server dropped still counts as open
// until a call on it fails.
bool PgConnection::isOpen() const {
    return _connection != nullptr && PQstatus(_connection) == CONNECTION_OK;
}

// May be called repeatedly. PQfinish is also due for a connection whose attempt failed, since
// libpq allocates the handle either way.
void PgConnection::close() {
    if (_connection != nullptr) {
        PQfinish(_connection);
        _connection = nullptr;
    }
}

QString PgConnection::lastError() const {
    return _connection ? QString::fromUtf8(PQerrorMessage(_connection)).trimmed()
                       : QStringLiteral("no connection");
}

// Needs a non-null connection. The socket is asked for on each wait because libpq may change it
// while connecting, and the notifier lives only as long as the wait.
QCoro::Task<void> PgConnection::waitForSocket(bool forWriting, Clock::time_point deadline) {
    const int socket = PQsocket(_connection);
    if (socket < 0) {
        throw NorvaneError(QStringLiteral("The database connection has no socket: ") % lastError());
    }
    QSocketNotifier notifier(socket, forWriting ? QSocketNotifier::Write : QSocketNotifier::Read);
    Trigger ready;
    QObject::connect(&notifier, &QSocketNotifier::activated, &ready, &Trigger::fire);
    notifier.setEnabled(true);
    const auto fired = co_await qCoro(&ready, &Trigger::fired, remaining(deadline));
    if (!fired.has_value()) {
        throw NorvaneError(QStringLiteral("The database did not answer in time"));
    }
}

QCoro::Task<void> PgConnection::open(Settings settings, Clock::time_point deadline) {
    close();
    // These byte arrays must outlive PQconnectStartParams: the value array below only points into
    // them.
    const QByteArray host = settings.host.toUtf8();
    const QByteArray address = (co_await resolveAddress(settings.host, deadline)).toUtf8();
    const QByteArray port = QByteArray::number(settings.port);
    const QByteArray database = settings.database.toUtf8();
    const QByteArray user = settings.user.toUtf8();
    const QByteArray password = settings.password.toUtf8();
    // Parameters go to libpq as separate values, never spliced into a text.
    const char* const keywords[] = {
        "host",     "hostaddr", "port",    "dbname",          "user",
        "password", "sslmode",  "options", "client_encoding", "application_name",
        nullptr};
    // Values pair with the keywords by position. Giving hostaddr spares libpq its own name lookup,
    // which would block; host still carries the original name.
    const char* const values[] = {
        host.constData(), address.constData(),  port.constData(), database.constData(),
        user.constData(), password.constData(), "prefer",         "-c TimeZone=UTC",
        "UTF8",           "norvanenetwork",     nullptr};
    _connection = PQconnectStartParams(keywords, values, 0);
    if (_connection == nullptr || PQstatus(_connection) == CONNECTION_BAD) {
        // The message belongs to the connection, so it is copied before close() frees it.
        const QString failure = lastError();
        close();
        throw NorvaneError(failure);
    }
    // In this mode a send may leave data in libpq's buffer, which is why execute() flushes in a
    // loop.
    PQsetnonblocking(_connection, 1);
    try {
        for (;;) {
            switch (PQconnectPoll(_connection)) {
            case PGRES_POLLING_OK:
                co_return;
            case PGRES_POLLING_FAILED:
                throw NorvaneError(lastError());
            case PGRES_POLLING_READING:
                co_await waitForSocket(false, deadline);
                break;
            case PGRES_POLLING_WRITING:
            default:
                co_await waitForSocket(true, deadline);
                break;
            }
        }
    } catch (...) {
        // No half-made connection is kept, so isOpen() is false after a failed open and the next
        // attempt starts afresh.
        close();
        throw;
    }
}

QCoro::Task<std::optional<QByteArray>>
PgConnection::execute(QByteArray statement, QList<std::optional<QByteArray>> parameters,
                      Clock::time_point deadline) {
    if (!isOpen()) {
        throw NorvaneError(QStringLiteral("The database connection is not open"));
    }
    std::vector<const char*> values;
    values.reserve(static_cast<std::size_t>(parameters.size()));
    for (const auto& parameter : parameters) {
        // A null pointer is SQL NULL, while an empty byte array still gives a valid pointer to
        // empty text.
        values.push_back(parameter ? parameter->constData() : nullptr);
    }
    try {
        if (PQsendQueryParams(_connection, statement.constData(),
                              static_cast<int>(parameters.size()), nullptr, values.data(), nullptr,
                              nullptr, 0) != 1) {
            throw NorvaneError(lastError());
        }
        // PQflush returns 1 while data is left to send, 0 when all is sent and -1 on failure.
        for (int pending = PQflush(_connection); pending != 0; pending = PQflush(_connection)) {
            if (pending < 0) {
                throw NorvaneError(lastError());
            }
            co_await waitForSocket(true, deadline);
        }
        QString failure;
        std::optional<QByteArray> firstValue;
        bool valueSeen = false;
        for (;;) {
            // PQgetResult would block while libpq is busy, so input is consumed until a whole
            // result is there.
            while (PQisBusy(_connection) != 0) {
                co_await waitForSocket(false, deadline);
                if (PQconsumeInput(_connection) != 1) {
                    throw NorvaneError(lastError());
                }
            }
            PGresult* result = PQgetResult(_connection);
            if (result == nullptr) {
                break;
            }
            const auto status = PQresultStatus(result);
            // An error is kept and thrown only after the loop: results must be read to the null
            // one before the connection takes another statement.
            if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && failure.isEmpty()) {
                failure = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
            }
            if (status == PGRES_TUPLES_OK && !valueSeen && PQntuples(result) > 0 &&
                PQnfields(result) > 0) {
                // Set even when the field is NULL, so a later result cannot supply the value
                // instead.
                valueSeen = true;
                if (PQgetisnull(result, 0, 0) == 0) {
                    firstValue = QByteArray(PQgetvalue(result, 0, 0), PQgetlength(result, 0, 0));
                }
            }
            PQclear(result);
        }
        if (!failure.isEmpty()) {
            throw NorvaneError(failure);
        }
        co_return firstValue;
    } catch (const NorvaneError&) {
        // A connection left mid-statement cannot be reused safely.
        if (PQtransactionStatus(_connection) == PQTRANS_ACTIVE || !isOpen()) {
            close();
        }
        throw;
    }
}

} // namespace norvane
