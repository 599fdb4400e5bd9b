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
        {
            // Rewards the network granted that are not yet recorded and minted on chain.
            // A row is written before any of its transactions is sent; each transaction's
            // hash and nonce are written before it leaves, so a restart can ask the chain
            // what became of it. `*_txs` lists every hash sent for the step, oldest first.
            QStringLiteral("CREATE TABLE owed_mints ("
                           " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                           " task_key TEXT NOT NULL,"
                           " result_hash TEXT NOT NULL,"
                           " result_text TEXT,"
                           " principal TEXT NOT NULL,"
                           " earning REAL NOT NULL,"
                           " created_at INTEGER NOT NULL,"
                           " record_txs TEXT NOT NULL DEFAULT '',"
                           " record_nonce INTEGER,"
                           " record_tx TEXT NOT NULL DEFAULT '',"
                           " mint_txs TEXT NOT NULL DEFAULT '',"
                           " mint_nonce INTEGER,"
                           " mint_tx TEXT NOT NULL DEFAULT '',"
                           " attempts INTEGER NOT NULL DEFAULT 0,"
                           " next_try_at INTEGER,"
                           " last_error TEXT NOT NULL DEFAULT '',"
                           " settled_at INTEGER)"),
            QStringLiteral("CREATE INDEX owed_mints_open ON owed_mints (settled_at, id)"),
            QStringLiteral("CREATE INDEX owed_mints_task ON owed_mints (task_key)"),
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
