/*
 * Keeps owed rewards and their progress towards settlement in the ledger database. A row begins
 * with insert; noteSent adds a transaction's hash, noteMined fixes the hash the chain took,
 * noteFailure schedules another attempt and settle closes the row. Nothing here enforces that
 * order, so callers must keep it. The functions share no state but the database handle passed in,
 * and each checks that it is open first. A row counts as open while settled_at is NULL, which is
 * the test both list functions apply.
 */
#include "feature/ledger/owed_mint_table.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringBuilder>
#include <QVariant>

namespace norvane::owedMintTable {

namespace {

// readRow picks these up by position, from 0 for id to 16 for settled_at, so adding, removing or
// moving a column here means changing the indexes there.
const QString columns = QStringLiteral(
    "id, task_key, result_hash, result_text, principal, earning, created_at, record_txs,"
    " record_nonce, record_tx, mint_txs, mint_nonce, mint_tx, attempts, next_try_at,"
    " last_error, settled_at");

// Hashes are ours ("0x" and hex digits): a space never occurs in one.
const QChar separator = u' ';

// Times are stored as whole milliseconds since the epoch, which carry no time zone; readTime gives
// them back in UTC.
QVariant millis(const QDateTime& time) {
    return QVariant(time.toMSecsSinceEpoch());
}

// NULL has to stay apart from 0: toLongLong gives 0 for both, yet 0 is a valid nonce while NULL
// means that none was noted.
std::optional<qint64> readNumber(const QVariant& value) {
    return value.isNull() ? std::nullopt : std::optional<qint64>(value.toLongLong());
}

std::optional<QDateTime> readTime(const QVariant& value) {
    const auto number = readNumber(value);
    return number ? std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(*number, Qt::UTC))
                  : std::nullopt;
}

// An untouched list column holds '', which a plain split would turn into a list of one empty hash;
// skipping empty parts gives an empty list.
QStringList readList(const QVariant& value) {
    return value.toString().split(separator, Qt::SkipEmptyParts);
}

// The query must already stand on a row of a SELECT over `columns`.
OwedMint readRow(const QSqlQuery& query) {
    OwedMint entry;
    entry.id = query.value(0).toLongLong();
    entry.taskKey = query.value(1).toString();
    entry.resultHash = query.value(2).toString();
    entry.resultText = query.value(3).toString();
    entry.principal = query.value(4).toString();
    entry.earning = query.value(5).toDouble();
    entry.createdAt = QDateTime::fromMSecsSinceEpoch(query.value(6).toLongLong(), Qt::UTC);
    entry.recordTxs = readList(query.value(7));
    entry.recordNonce = readNumber(query.value(8));
    entry.recordTx = query.value(9).toString();
    entry.mintTxs = readList(query.value(10));
    entry.mintNonce = readNumber(query.value(11));
    entry.mintTx = query.value(12).toString();
    entry.attempts = query.value(13).toInt();
    entry.nextTryAt = readTime(query.value(14));
    entry.lastError = query.value(15).toString();
    entry.settledAt = readTime(query.value(16));
    return entry;
}

QString failure(const QString& what, const QSqlQuery& query) {
    return what % QStringLiteral(": ") % query.lastError().text();
}

// For a query already prepared and with its values bound; `what` opens the message if it fails.
QString run(QSqlQuery& query, const QString& what) {
    return query.exec() ? QString() : failure(what, query);
}

QString notOpen() {
    return QStringLiteral("The activity ledger is not open");
}

} // namespace

// Columns not named in the statement take the table's defaults, so the row starts open, with no
// attempts and no transactions, whatever else `entry` holds. If the write fails, the entry's id
// stays as it was.
QString insert(QSqlDatabase& database, OwedMint& entry) {
    if (!database.isOpen()) {
        return notOpen();
    }
    QSqlQuery query(database);
    query.prepare(QStringLiteral("INSERT INTO owed_mints (task_key, result_hash, result_text,"
                                 " principal, earning, created_at) VALUES (?, ?, ?, ?, ?, ?)"));
    // Qt binds a null QString as SQL NULL, which the NOT NULL on task_key would refuse.
    query.addBindValue(entry.taskKey.isNull() ? QStringLiteral("") : entry.taskKey);
    query.addBindValue(entry.resultHash);
    // An empty result is stored as '', since NULL in this column is what noteMined leaves when it
    // drops the text.
    query.addBindValue(entry.resultText.isNull() ? QStringLiteral("") : entry.resultText);
    query.addBindValue(entry.principal);
    query.addBindValue(entry.earning);
    query.addBindValue(millis(entry.createdAt));
    if (!query.exec()) {
        return failure(QStringLiteral("Cannot add an owed reward"), query);
    }
    entry.id = query.lastInsertId().toLongLong();
    return {};
}

QString noteSent(QSqlDatabase& database, qint64 id, OwedStep step, const QString& hash,
                 qint64 nonce) {
    if (!database.isOpen()) {
        return notOpen();
    }
    QSqlQuery query(database);
    // The join happens inside SQL, so earlier hashes need not be read first. On an empty list, ''
    // || ' ' || '0xa' gives ' 0xa' and trim makes it '0xa'; the next hash then gives '0xa 0xb'.
    // The nonce is overwritten, so it belongs to the last hash in the list.
    query.prepare(
        step == OwedStep::record
            ? QStringLiteral("UPDATE owed_mints SET record_txs = trim(record_txs || ' ' || ?),"
                             " record_nonce = ? WHERE id = ?")
            : QStringLiteral("UPDATE owed_mints SET mint_txs = trim(mint_txs || ' ' || ?),"
                             " mint_nonce = ? WHERE id = ?"));
    query.addBindValue(hash);
    query.addBindValue(nonce);
    query.addBindValue(id);
    return run(query, QStringLiteral("Cannot note a sent transaction"));
}

// The owed row and the tasks row change in one transaction, so a crash between the two updates
// cannot leave them disagreeing. SQLite does not nest transactions, so the caller must not have
// one open on this connection.
QString noteMined(QSqlDatabase& database, qint64 id, OwedStep step, const QString& hash) {
    if (!database.isOpen()) {
        return notOpen();
    }
    if (!database.transaction()) {
        return QStringLiteral("Cannot start a write: ") % database.lastError().text();
    }
    QSqlQuery query(database);
    query.prepare(step == OwedStep::record
                      ? QStringLiteral("UPDATE owed_mints SET record_tx = ?, result_text = NULL"
                                       " WHERE id = ?")
                      : QStringLiteral("UPDATE owed_mints SET mint_tx = ? WHERE id = ?"));
    query.addBindValue(hash);
    query.addBindValue(id);
    QString error = run(query, QStringLiteral("Cannot note a mined transaction"));
    if (error.isEmpty()) {
        QSqlQuery task(database);
        // The task is found through the owed row's task_key. If no tasks row has that key, nothing
        // is updated and the call still succeeds.
        task.prepare(step == OwedStep::record
                         ? QStringLiteral("UPDATE tasks SET record_tx = ? WHERE task_key ="
                                          " (SELECT task_key FROM owed_mints WHERE id = ?)")
                         : QStringLiteral("UPDATE tasks SET mint_tx = ? WHERE task_key ="
                                          " (SELECT task_key FROM owed_mints WHERE id = ?)"));
        task.addBindValue(hash);
        task.addBindValue(id);
        error = run(task, QStringLiteral("Cannot note a mined transaction"));
    }
    // An error from either update undoes both, including the dropped result text.
    if (!error.isEmpty()) {
        database.rollback();
        return error;
    }
    return database.commit()
               ? QString()
               : QStringLiteral("Cannot commit a write: ") % database.lastError().text();
}

QString noteFailure(QSqlDatabase& database, qint64 id, const QString& error,
                    const QDateTime& nextTry) {
    if (!database.isOpen()) {
        return notOpen();
    }
    QSqlQuery query(database);
    // The count is raised in SQL, so the caller needs no current value of it.
    query.prepare(QStringLiteral("UPDATE owed_mints SET attempts = attempts + 1,"
                                 " last_error = ?, next_try_at = ? WHERE id = ?"));
    // Caps what one failure can add to the row at 4096 UTF-16 units.
    query.addBindValue(error.left(4096));
    query.addBindValue(millis(nextTry));
    query.addBindValue(id);
    return run(query, QStringLiteral("Cannot note a failed attempt"));
}

// Clears the retry time and the last error, but keeps the attempt count and the hashes as a
// record.
QString settle(QSqlDatabase& database, qint64 id, const QDateTime& at) {
    if (!database.isOpen()) {
        return notOpen();
    }
    QSqlQuery query(database);
    query.prepare(QStringLiteral("UPDATE owed_mints SET settled_at = ?, next_try_at = NULL,"
                                 " last_error = '' WHERE id = ?"));
    query.addBindValue(millis(at));
    query.addBindValue(id);
    return run(query, QStringLiteral("Cannot settle an owed reward"));
}

// Ids only grow, so ordering by id gives the order of insertion. A closed ledger or a failed query
// gives the same empty list as a ledger with nothing owed.
QList<OwedMint> open(QSqlDatabase& database) {
    QList<OwedMint> rows;
    if (!database.isOpen()) {
        return rows;
    }
    QSqlQuery query(database);
    // Rows are read once from first to last, so Qt need not cache them.
    query.setForwardOnly(true);
    if (query.exec(QStringLiteral("SELECT ") % columns %
                   QStringLiteral(" FROM owed_mints WHERE settled_at IS NULL ORDER BY id"))) {
        while (query.next()) {
            rows.append(readRow(query));
        }
    }
    return rows;
}

// Reads three columns instead of whole rows, so the result texts are not loaded for a list that
// does not show them.
QList<OwedMintNote> openNotes(QSqlDatabase& database) {
    QList<OwedMintNote> notes;
    if (!database.isOpen()) {
        return notes;
    }
    QSqlQuery query(database);
    query.setForwardOnly(true);
    if (query.exec(QStringLiteral("SELECT task_key, next_try_at, last_error FROM owed_mints"
                                  " WHERE settled_at IS NULL ORDER BY id"))) {
        while (query.next()) {
            notes.append(
                {query.value(0).toString(), readTime(query.value(1)), query.value(2).toString()});
        }
    }
    return notes;
}

} // namespace norvane::owedMintTable
