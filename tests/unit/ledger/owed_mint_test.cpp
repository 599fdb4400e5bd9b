// Owed rewards in the activity ledger: a ledger of the first schema gains the table and
// keeps its tasks; an owed reward's row through its steps (each transaction noted before it
// leaves, the mined ones carried to the task's row, the text dropped once recorded) and
// across a reopening, as a restart after a crash reads it.
#include "feature/ledger/ledger_database.h"
#include "feature/ledger/ledger_schema.h"
#include "feature/ledger/owed_mint_table.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace norvane;

namespace {

// A fixed UTC instant on a whole second, so a time stored as milliseconds reads back equal. The
// later times in the tests, such as the retry at now + 15 s, are counted from it.
const QDateTime now = QDateTime(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC);

// Gives "0x" and the digit 64 times. Different digits give hashes that differ in each place, so a
// record hash stored where a mint hash belongs fails the comparison.
QString hashOf(char digit) {
    return u"0x"_qs + QString(64, QLatin1Char(digit));
}

// The `false` keeps Qt from opening the connection as a side effect: the handle is the ledger's
// own connection in whatever state the ledger left it, so the ledger must be open first.
QSqlDatabase connectionOf(const LedgerDatabase& ledger) {
    return QSqlDatabase::database(ledger.connectionName(), false);
}

// The transaction hashes are left unset on purpose of the later checks: whatever a task's row
// holds in them afterwards was put there by the owed reward's steps.
LedgerEntry rewardedTask(const QString& key) {
    LedgerEntry entry;
    entry.key = key;
    entry.kind = u"TWITTER_FOLLOW_LIST"_qs;
    entry.address = u"https://x.com/someone/following"_qs;
    entry.receivedAt = now;
    entry.outcome = TaskOutcome::rewarded;
    entry.reward = 1.5;
    return entry;
}

} // namespace

class OwedMintTest : public QObject {
    Q_OBJECT

private:
    // Held by pointer so that init() can replace it. Replacing it deletes the previous folder
    // together with the ledger file in it.
    std::unique_ptr<QTemporaryDir> _folder;

    // Gives the same file throughout one test, which is what lets a second LedgerDatabase read
    // what the first one wrote.
    QString path() const { return _folder->filePath(u"activity.sqlite"_qs); }

private Q_SLOTS:
    // Qt Test calls this before each test function, so no test sees another's ledger.
    void init() { _folder = std::make_unique<QTemporaryDir>(); }

    void aLedgerOfTheFirstSchemaGainsTheTableAndKeepsItsTasks() {
        {
            // The extra scope ends the query and the database handle before removeDatabase()
            // below; Qt warns and leaves them unusable if a connection is removed while handles to
            // it still exist.
            QSqlDatabase database = QSqlDatabase::addDatabase(u"QSQLITE"_qs, u"v1"_qs);
            database.setDatabaseName(path());
            QVERIFY(database.open());
            QSqlQuery query(database);
            // The first schema is spelled out here, so the starting point stays the same when the
            // ledger's current schema changes.
            QVERIFY(query.exec(u"CREATE TABLE tasks (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                               " task_key TEXT NOT NULL UNIQUE, kind TEXT NOT NULL, address TEXT"
                               " NOT NULL, received_at INTEGER NOT NULL, finished_at INTEGER,"
                               " outcome TEXT NOT NULL, reason TEXT NOT NULL DEFAULT '',"
                               " result_bytes INTEGER, file_id TEXT NOT NULL DEFAULT '', reward"
                               " REAL, record_tx TEXT NOT NULL DEFAULT '', mint_tx TEXT NOT NULL"
                               " DEFAULT '', scrape_ms INTEGER)"_qs));
            QVERIFY(query.exec(u"INSERT INTO tasks (task_key, kind, address, received_at, outcome,"
                               " reward) VALUES ('old', 'TWITTER_POST', 'a', "_qs +
                               QString::number(now.toMSecsSinceEpoch()) +
                               u", 'rewarded', 2.5)"_qs));
            // A new SQLite file has user_version 0, so the 1 has to be written by hand for the
            // file to count as one of the first schema.
            QVERIFY(query.exec(u"PRAGMA user_version = 1"_qs));
            database.close();
        }
        QSqlDatabase::removeDatabase(u"v1"_qs);

        LedgerDatabase ledger(path());
        const auto opening = ledger.open(now);
        QVERIFY2(opening.error.isEmpty(), qPrintable(opening.error));
        QVERIFY(opening.notice.isEmpty());
        QCOMPARE(ledgerSchemaVersion(), 2);
        QCOMPARE(ledger.recent(10).size(), 1);
        // A lost reward would read as 0 here and fail against 2.5.
        QCOMPARE(ledger.recent(10).constFirst().reward.value_or(0), 2.5);
        QSqlDatabase connection = connectionOf(ledger);
        // The old task was rewarded, yet the upgrade does not turn it into an owed reward: the new
        // table starts with no open rows.
        QVERIFY(owedMintTable::open(connection).isEmpty());
    }

    void anOwedRewardFromGrantToSettlement() {
        OwedMint entry;
        entry.taskKey = u"session:1"_qs;
        entry.resultHash = hashOf('a');
        entry.resultText = u"[{\"screen_name\":\"someone\"}]"_qs;
        entry.principal = u"principal-text-of-at-least-32-characters"_qs;
        entry.earning = 1.5;
        entry.createdAt = now;
        {
            LedgerDatabase ledger(path());
            QVERIFY(ledger.open(now).error.isEmpty());
            // The task goes in under the same key as the owed reward; the mined hashes are later
            // looked for on this row.
            QCOMPARE(ledger.insert(rewardedTask(u"session:1"_qs)), QString());
            QSqlDatabase connection = connectionOf(ledger);
            QCOMPARE(owedMintTable::insert(connection, entry), QString());
            // insert() writes the new row's id into the entry. The calls below name the row by
            // that id, also after the reopening.
            QVERIFY(entry.id > 0);
            // A record sent, then sent again in its place with the same nonce.
            QCOMPARE(
                owedMintTable::noteSent(connection, entry.id, OwedStep::record, hashOf('1'), 7),
                QString());
            // The second hash joins the first instead of replacing it, because either of the two
            // may turn out to be the mined one. Further down it is the first.
            QCOMPARE(
                owedMintTable::noteSent(connection, entry.id, OwedStep::record, hashOf('2'), 7),
                QString());
            QCOMPARE(
                owedMintTable::noteFailure(connection, entry.id, u"chain down"_qs, now.addSecs(15)),
                QString());
        }
        // What a restart after a crash finds.
        LedgerDatabase ledger(path());
        // The first LedgerDatabase is gone by now, so what is read below comes from the file and
        // not from memory.
        QVERIFY(ledger.open(now).error.isEmpty());
        QSqlDatabase connection = connectionOf(ledger);
        QList<OwedMint> owed = owedMintTable::open(connection);
        QCOMPARE(owed.size(), 1);
        OwedMint read = owed.constFirst();
        QCOMPARE(read.taskKey, entry.taskKey);
        QCOMPARE(read.resultHash, entry.resultHash);
        QCOMPARE(read.resultText, entry.resultText);
        QCOMPARE(read.principal, entry.principal);
        QCOMPARE(read.earning, 1.5);
        QCOMPARE(read.createdAt, now);
        // Both hashes come back in the order they were sent.
        QCOMPARE(read.recordTxs, (QStringList{hashOf('1'), hashOf('2')}));
        // The fallback -1 keeps a missing nonce apart from a stored one. Each step has its own
        // nonce: the mint's is still unset below.
        QCOMPARE(read.recordNonce.value_or(-1), qint64(7));
        QVERIFY(read.mintTxs.isEmpty());
        QVERIFY(!read.mintNonce);
        // Attempts count failures and not sends: two transactions were noted but one failure,
        // which gives 1.
        QCOMPARE(read.attempts, 1);
        QCOMPARE(read.nextTryAt.value_or(QDateTime()), now.addSecs(15));
        QCOMPARE(read.lastError, u"chain down"_qs);
        const QList<OwedMintNote> notes = owedMintTable::openNotes(connection);
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes.constFirst().taskKey, entry.taskKey);
        QCOMPARE(notes.constFirst().nextTryAt.value_or(QDateTime()), now.addSecs(15));

        // The first record was mined after all: the text is no longer needed.
        QCOMPARE(owedMintTable::noteMined(connection, entry.id, OwedStep::record, hashOf('1')),
                 QString());
        // The mint follows once the record is mined, under the next nonce, 8, and goes into the
        // mint's own list of hashes.
        QCOMPARE(owedMintTable::noteSent(connection, entry.id, OwedStep::mint, hashOf('3'), 8),
                 QString());
        QCOMPARE(owedMintTable::noteMined(connection, entry.id, OwedStep::mint, hashOf('3')),
                 QString());
        read = owedMintTable::open(connection).constFirst();
        QCOMPARE(read.recordTx, hashOf('1'));
        QCOMPARE(read.mintTx, hashOf('3'));
        // The list of sent hashes outlives the mining; the mined one is held beside it in mintTx.
        QCOMPARE(read.mintTxs, QStringList{hashOf('3')});
        QVERIFY(read.resultText.isEmpty());
        // noteMined() also reaches the task's row: both hashes are there, and the outcome stays as
        // it was.
        const LedgerEntry task = ledger.recent(1).constFirst();
        QCOMPARE(task.recordTx, hashOf('1'));
        QCOMPARE(task.mintTx, hashOf('3'));
        QCOMPARE(task.outcome, TaskOutcome::rewarded);

        // Settling comes last, after both hashes are noted. The row then drops out of open() and
        // openNotes() alike.
        QCOMPARE(owedMintTable::settle(connection, entry.id, now.addSecs(30)), QString());
        QVERIFY(owedMintTable::open(connection).isEmpty());
        QVERIFY(owedMintTable::openNotes(connection).isEmpty());
    }
};

QTEST_GUILESS_MAIN(OwedMintTest)
#include "owed_mint_test.moc"
