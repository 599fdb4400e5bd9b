#pragma once

#include "core/async/task.h"
#include <QByteArray>
#include <QList>
#include <QString>
#include <chrono>
#include <optional>

struct pg_conn;

namespace norvane {

// One PostgreSQL connection driven by libpq's non-blocking API from the event loop:
// no call ever blocks the UI thread. Every step has a deadline; failures throw
// NorvaneError with the server's or libpq's message.
class PgConnection {
public:
    using Clock = std::chrono::steady_clock;

    struct Settings {
        QString host;
        int port = 5432;
        QString database;
        QString user;
        QString password;
    };

    PgConnection() = default;
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;
    ~PgConnection();

    // TCP, with TLS when the server offers it (plain text otherwise), time zone UTC,
    // UTF-8 text.
    QCoro::Task<void> open(Settings settings, Clock::time_point deadline);
    bool isOpen() const;
    // Runs one statement with text parameters (a missing value is NULL). Returns the first
    // field of the first row it gave, if any (none for NULL).
    QCoro::Task<std::optional<QByteArray>> execute(QByteArray statement,
                                                   QList<std::optional<QByteArray>> parameters,
                                                   Clock::time_point deadline);
    void close();

private:
    QCoro::Task<void> waitForSocket(bool forWriting, Clock::time_point deadline);
    QString lastError() const;

    pg_conn* _connection = nullptr;
};

} // namespace norvane
