#include "feature/ledger/ledger_schema.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringBuilder>
#include <QStringList>
#include <QVariant>

namespace norvane {

namespace {

// Step n brings version n to n + 1. Steps are never edited once shipped; a change of
// the schema is a new step at the end.
const QList<QStringList>& migrationSteps() {
    static const QList<QStringList> steps{
        {
            QStringLiteral("CREATE TABLE tasks ("
                           " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                           " task_key TEXT NOT NULL UNIQUE,"
                           " kind TEXT NOT NULL,"
                           " address TEXT NOT NULL,"
                           " received_at INTEGER NOT NULL,"
                           " finished_at INTEGER,"
                           " outcome TEXT NOT NULL,"
                           " reason TEXT NOT NULL DEFAULT '',"
                           " result_bytes INTEGER,"
                           " file_id TEXT NOT NULL DEFAULT '',"
                           " reward REAL,"
                           " record_tx TEXT NOT NULL DEFAULT '',"
                           " mint_tx TEXT NOT NULL DEFAULT '',"
                           " scrape_ms INTEGER)"),
            QStringLiteral("CREATE INDEX tasks_received_at ON tasks (received_at)"),
            QStringLiteral("CREATE INDEX tasks_outcome ON tasks (outcome, id)"),
        },
    };
    return steps;
}

QString failure(const QString& step, const QSqlError& error) {
    return step % QStringLiteral(": ") % error.text();
}

} // namespace

int ledgerSchemaVersion() {
    return static_cast<int>(migrationSteps().size());
}

QString migrateLedger(QSqlDatabase& database) {
    QSqlQuery query(database);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) {
        return failure(QStringLiteral("Cannot read the schema version"), query.lastError());
    }
    const int version = query.value(0).toInt();
    query.finish();
    if (version > ledgerSchemaVersion()) {
        return QStringLiteral("The ledger was written by a newer client (schema version ") %
               QString::number(version) % QStringLiteral(")");
    }
    for (int step = version; step < ledgerSchemaVersion(); ++step) {
        if (!database.transaction()) {
            return failure(QStringLiteral("Cannot start a migration"), database.lastError());
        }
        QStringList statements = migrationSteps().at(step);
        // PRAGMA takes no bound values; the number is ours.
        statements.append(QStringLiteral("PRAGMA user_version = ") % QString::number(step + 1));
        for (const QString& statement : std::as_const(statements)) {
            if (!query.exec(statement)) {
                const QString text =
                    failure(QStringLiteral("Migration to version ") % QString::number(step + 1),
                            query.lastError());
                database.rollback();
                return text;
            }
        }
        if (!database.commit()) {
            return failure(QStringLiteral("Cannot commit a migration"), database.lastError());
        }
    }
    return {};
}

} // namespace norvane
