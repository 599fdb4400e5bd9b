#include "core/env/env.h"
#include "core/error/norvane_error.h"
#include "core/storage/pg_connection.h"
#include "feature/doctor/doctor_checks.h"

namespace norvane {

namespace {

// Writes one row as the error sink does, inside a transaction that is rolled back: the
// role's right to insert is proven and the table keeps nothing of the check. The sink's
// role may only insert, so nothing is read back.
QCoro::Task<CheckResult> tryInsert(DoctorSetup setup) {
    const AppEnv& env = *setup.env;
    const QString where =
        env.postgresHost() % u':' % QString::number(env.postgresPort()) % u'/' % env.postgresDb();
    if (env.postgresUser().isEmpty()) {
        co_return CheckResult::failed(
            QStringLiteral("no database user is set for ") % where,
            QStringLiteral("Set NORVANE_POSTGRES_USER and NORVANE_POSTGRES_PASSWORD in the "
                           "settings file (secrets.env, see the man page)."));
    }
    const auto deadline = PgConnection::Clock::now() + setup.networkTimeout;
    auto connection = std::make_shared<PgConnection>();
    // Named before the co_await: GCC 12 destroys a braced temporary argument of a
    // co_await expression without having copied it properly.
    PgConnection::Settings settings{env.postgresHost(), env.postgresPort(), env.postgresDb(),
                                    env.postgresUser(), env.postgresPassword()};
    try {
        co_await connection->open(std::move(settings), deadline);
    } catch (const std::exception& e) {
        co_return CheckResult::failed(where % QStringLiteral(" cannot be reached: ") %
                                      errorText(e));
    }
    QByteArray begin = QByteArrayLiteral("BEGIN");
    QByteArray insert = QByteArrayLiteral("INSERT INTO logs (principal_id, log_level, message, "
                                          "stacktrace) VALUES ($1, $2, $3, $4)");
    QByteArray rollback = QByteArrayLiteral("ROLLBACK");
    QList<std::optional<QByteArray>> row{std::nullopt, QByteArrayLiteral("info"),
                                         QByteArrayLiteral("setup check"), std::nullopt};
    const QList<std::optional<QByteArray>> none;
    try {
        co_await connection->execute(std::move(begin), none, deadline);
        co_await connection->execute(std::move(insert), std::move(row), deadline);
        co_await connection->execute(std::move(rollback), none, deadline);
    } catch (const std::exception& e) {
        connection->close();
        co_return CheckResult::failed(
            where % QStringLiteral(" refuses the error log's rows: ") % errorText(e),
            QStringLiteral("Check NORVANE_POSTGRES_USER and NORVANE_POSTGRES_PASSWORD in the "
                           "settings file; errors are still kept in the local error log."));
    }
    connection->close();
    co_return CheckResult::passed(where % QStringLiteral(" takes the error reports"));
}

} // namespace

DoctorCheck logDatabaseCheck(const DoctorSetup& setup) {
    return {QStringLiteral("log database"), setup.networkTimeout,
            [setup] { return tryInsert(setup); },
            QStringLiteral("Check this computer's internet connection; if it works, the "
                           "network's log database is down just now (errors are still kept in "
                           "the local error log): try again later.")};
}

} // namespace norvane
