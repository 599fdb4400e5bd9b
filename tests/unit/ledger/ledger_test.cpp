// The activity ledger's file: schema versions, a task's row through its steps, texts
// from outside stored as they came, old rows removed, unreadable files set aside,
// tasks a stopped client left open, and the rows the recorder writes for each step.
#include "core/logger/secret_redactor.h"
#include "feature/home/presentation/cubit/task_event.h"
#include "feature/ledger/activity_ledger.h"
#include "feature/ledger/activity_recorder.h"
#include "feature/ledger/ledger_database.h"
#include "feature/ledger/ledger_schema.h"

#include "core/async/task.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

// Tests at two levels share one ledger file per test. The earlier ones call LedgerDatabase
// directly, mostly with a fixed time; the later ones feed TaskEvents to an ActivityRecorder, which
// writes through an ActivityLedger whose calls finish asynchronously and are awaited with
// QCoro::waitFor. Writes answer with an error text, so a comparison with an empty QString checks
// for success. Tests that reopen the file let the first ledger go out of scope, so what the second
// one finds must have come from disk. The metatype declarations let entries and events travel
// through QTest's data columns.
Q_DECLARE_METATYPE(norvane::LedgerEntry)
Q_DECLARE_METATYPE(norvane::TaskEvent)

namespace norvane {

// For QCOMPARE's report.
char* toString(const LedgerEntry& entry) {
    // An unset value prints as "-", so in a failure report it can be told from a stored 0.
    const auto number = [](const auto& value) {
        return value ? QString::number(*value) : u"-"_qs;
    };
    // QTest finds this overload through the namespace of LedgerEntry, so it has to stay in
    // norvane. QTest::toString returns a new char array, which QCOMPARE deletes after printing it.
    // Times are printed with milliseconds because two entries may differ by less than a second.
    return QTest::toString(QStringList{
        QString::number(entry.id), entry.key, entry.kind, entry.address,
        entry.receivedAt.toString(Qt::ISODateWithMs),
        entry.finishedAt ? entry.finishedAt->toString(Qt::ISODateWithMs) : u"-"_qs,
        outcomeName(entry.outcome), entry.reason, number(entry.resultBytes), entry.fileId,
        number(entry.reward), entry.recordTx, entry.mintTx, number(entry.scrapeMs)}
                               .join(u" | "));
}

} // namespace norvane

using namespace norvane;

namespace {

// The database tests pass this time to open() and prune(), so the retention limit and the finish
// times they expect don't depend on the day of the run. The ActivityLedger tests pass no time and
// use the real clock for their events.
const QDateTime now = QDateTime(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC);

// Fills just what is known when a task arrives. Outcome, finish time and result fields keep their
// defaults, and a row stored this way reads back as TaskOutcome::received. Updates find a row by
// its key, so a test that updates several rows gives each a key of its own.
LedgerEntry receivedTask(const QString& key, const QDateTime& at = now) {
    LedgerEntry entry;
    entry.key = key;
    entry.kind = QStringLiteral("TWITTER_PROFILE");
    entry.address = QStringLiteral("https://x.com/someone");
    entry.receivedAt = at;
    return entry;
}

// Runs statements on a file with a connection of its own, as another program would.
QVariant onFile(const QString& path, const QStringList& statements) {
    // Ends up as the first column of the last statement that gave a row. Statements without one,
    // such as CREATE TABLE, leave it as it was, and if none gives a row the result is an invalid
    // QVariant.
    QVariant last;
    {
        // The database and query objects must be gone before removeDatabase(), because Qt requires
        // that no connection or query is still in use under that name. Hence the inner block, with
        // the result kept in a variable outside it.
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), u"probe"_qs);
        database.setDatabaseName(path);
        if (database.open()) {
            QSqlQuery query(database);
            for (const QString& statement : statements) {
                if (query.exec(statement) && query.next()) {
                    last = query.value(0);
                }
            }
        }
    }
    QSqlDatabase::removeDatabase(u"probe"_qs);
    return last;
}

// A file that can't be opened gives an empty array, the same as an empty file.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Finds set-aside files by name alone. The live activity.sqlite doesn't match, and neither do
// SQLite's side files, whose names end in -wal or -shm.
QStringList setAside(const QDir& folder) {
    return folder.entryList({u"activity-unreadable-*.sqlite"_qs}, QDir::Files);
}

} // namespace

// QTest runs the private slots as tests. A slot whose name ends in _data supplies the rows for the
// slot of the same name, which then runs once for each row.
class LedgerTest : public QObject {
    Q_OBJECT

private:
    // Deletes the folder and its content when replaced or destroyed. The ledgers are locals of the
    // test functions, so they are closed by the time init() replaces it.
    std::unique_ptr<QTemporaryDir> _folder;

    // Two ledgers opened on this path within one test share the same file.
    QString path() const { return _folder->filePath(u"activity.sqlite"_qs); }

private Q_SLOTS:
    // QTest calls this before each test function and again before each data row, so no row sees a
    // file left by another.
    void init() { _folder = std::make_unique<QTemporaryDir>(); }

    void aNewLedgerIsMigratedOnceAndKeepsItsRows() {
        {
            // The block closes this ledger before the file is probed and opened again.
            LedgerDatabase ledger(path());
            const auto opening = ledger.open(now);
            QVERIFY2(opening.error.isEmpty(), qPrintable(opening.error));
            QVERIFY(opening.notice.isEmpty());
            QCOMPARE(ledger.insert(receivedTask(u"a"_qs)), QString());
        }
        // user_version is a number SQLite keeps in the file's header, so a connection that knows
        // nothing of the ledger can read it.
        QCOMPARE(onFile(path(), {u"PRAGMA user_version"_qs}).toInt(), ledgerSchemaVersion());
        // WAL mode is recorded in the file itself, so this separate connection reports it too.
        QCOMPARE(onFile(path(), {u"PRAGMA journal_mode"_qs}).toString(), u"wal"_qs);

        // Reopening runs no step again and loses nothing.
        LedgerDatabase again(path());
        QVERIFY(again.open(now).error.isEmpty());
        QCOMPARE(again.recent(10).size(), 1);
        QCOMPARE(again.recent(10).constFirst().key, u"a"_qs);
    }

    void aLedgerOfANewerClientIsSetAsideUntouched() {
        // Version 99 only has to be higher than ledgerSchemaVersion() for the file to count as
        // newer. The probe has closed its connection before the bytes are read below.
        onFile(path(), {u"CREATE TABLE future (x)"_qs, u"PRAGMA user_version = 99"_qs});
        const QByteArray before = fileBytes(path());
        LedgerDatabase ledger(path());
        const auto opening = ledger.open(now);
        // An opening has two texts: error means the ledger can't be used, notice tells of
        // something that happened while it opened. Here a new ledger takes the place of the newer
        // one, so only the notice is filled.
        QVERIFY(opening.error.isEmpty());
        QVERIFY(opening.notice.contains(u"newer client"));
        const QStringList aside = setAside(QDir(_folder->path()));
        QCOMPARE(aside.size(), 1);
        QCOMPARE(fileBytes(_folder->filePath(aside.constFirst())), before);
        QCOMPARE(ledger.insert(receivedTask(u"fresh"_qs)), QString());
    }

    // Another program (the sqlite3 shell) holds the ledger locked when the client opens
    // it, for longer than SQLite's own busy wait, then lets go: the ledger opens with its
    // history, nothing is set aside. Either a plain write lock, or an exclusive locking
    // mode that keeps readers out too.
    void aLedgerAnotherProgramHoldsIsWaitedFor_data() {
        QTest::addColumn<QString>("locking");
        QTest::newRow("write lock") << u"BEGIN EXCLUSIVE;"_qs;
        // In WAL mode BEGIN EXCLUSIVE alone still lets other connections read. The exclusive
        // locking mode, set before it, shuts them out as well, so the two rows stop the opening
        // client at different points.
        QTest::newRow("readers kept out")
            << u"PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;"_qs;
    }

    void aLedgerAnotherProgramHoldsIsWaitedFor() {
        QFETCH(QString, locking);
        {
            // Creates the history that must still be there after the wait, and closes the file
            // before the shell takes its lock.
            LedgerDatabase ledger(path());
            QVERIFY(ledger.open(now).error.isEmpty());
            for (const QString& key : {u"one"_qs, u"two"_qs, u"three"_qs}) {
                QCOMPARE(ledger.insert(receivedTask(key)), QString());
            }
        }
        QProcess holder;
        // With errors merged into the output, a complaint from the shell ends up in the text
        // printed when the check below fails.
        holder.setProcessChannelMode(QProcess::MergedChannels);
        holder.start(u"sqlite3"_qs, {path()});
        QVERIFY2(holder.waitForStarted(10000), "the sqlite3 shell (package sqlite3) is needed");
        // The SELECT comes after the locking statements, so its output tells the test that the
        // shell has got through them.
        holder.write((locking + u" SELECT 'locked';\n"_qs).toUtf8());
        QByteArray said;
        // The output may arrive in pieces, so each try adds to what was read before. The wait also
        // stops when the shell exits, and the next check then fails at once with the shell's own
        // words.
        QTRY_VERIFY_WITH_TIMEOUT((said += holder.readAll()).contains("locked") ||
                                     holder.state() != QProcess::Running,
                                 30000);
        QVERIFY2(holder.state() == QProcess::Running, said.constData());

        // open() blocks while the file is locked, and this thread has to stay free to release the
        // lock. The ledger is created, used and destroyed inside the worker, and only the
        // opening's texts and the row count come back.
        auto opening = QtConcurrent::run([path = path()] {
            LedgerDatabase ledger(path);
            const LedgerDatabase::Opening result = ledger.open(now);
            return std::make_pair(result, ledger.recent(10).size());
        });
        // Held past SQLite's busy wait of a statement (5 s), then released.
        QTest::qWait(7000);
        // Finished by now would mean that open() gave up or went on without the file while it was
        // still locked. The report shows the error, the notice and the rows it saw.
        if (opening.isFinished()) {
            const auto [early, count] = opening.result();
            QFAIL(qPrintable(u"opened while held: "_qs + early.error + u" | "_qs + early.notice +
                             u" | rows "_qs + QString::number(count)));
        }
        // COMMIT ends the transaction, but in exclusive locking mode SQLite keeps its file lock
        // until the connection closes, so the shell has to quit too.
        holder.write("COMMIT;\n.quit\n");
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(30000));

        // Polls isFinished() because result() would block without a time limit if the opening
        // never ended.
        QTRY_VERIFY_WITH_TIMEOUT(opening.isFinished(), 120000);
        const auto [result, rows] = opening.result();
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QVERIFY2(result.notice.isEmpty(), qPrintable(result.notice));
        QCOMPARE(rows, 3);
        // A locked file must not be treated as an unreadable one, or its history would vanish from
        // the client while the other program is still using it.
        QCOMPARE(setAside(QDir(_folder->path())), QStringList());
    }

    void aTaskRowFollowsItsSteps() {
        LedgerDatabase ledger(path());
        QVERIFY(ledger.open(now).error.isEmpty());
        QCOMPARE(ledger.insert(receivedTask(u"t1"_qs)), QString());
        const QDateTime delivered = now.addSecs(20);
        // An update changes only the fields that are set here. The later ones name neither
        // finishedAt nor resultBytes, and the final comparison expects both as written now.
        QCOMPARE(ledger.update(u"t1"_qs, {.outcome = TaskOutcome::delivered,
                                          .finishedAt = delivered,
                                          .resultBytes = 1234,
                                          .fileId = u"0"_qs,
                                          .scrapeMs = 15250}),
                 QString());
        // Two rewards for one result: both were earned.
        QCOMPARE(ledger.update(u"t1"_qs, {.outcome = TaskOutcome::rewarded, .addReward = 0.5}),
                 QString());
        // addReward adds to the stored sum instead of replacing it: 0.5 and then 0.25 give 0.75.
        // These values are exact in binary, so the whole row can be compared for equality. With no
        // outcome given, the row stays rewarded.
        QCOMPARE(ledger.update(u"t1"_qs, {.addReward = 0.25}), QString());
        QCOMPARE(ledger.update(u"t1"_qs, {.recordTx = u"0xaa"_qs, .mintTx = u"0xbb"_qs}),
                 QString());

        LedgerEntry expected = receivedTask(u"t1"_qs);
        // The first row of a new file gets id 1.
        expected.id = 1;
        expected.outcome = TaskOutcome::rewarded;
        expected.finishedAt = delivered;
        expected.resultBytes = 1234;
        expected.fileId = u"0"_qs;
        expected.reward = 0.75;
        expected.recordTx = u"0xaa"_qs;
        expected.mintTx = u"0xbb"_qs;
        expected.scrapeMs = 15250;
        const auto stored = ledger.lastTask();
        QVERIFY(stored);
        QCOMPARE(*stored, expected);

        // An update that matches no row is reported as an error instead of passing silently.
        QVERIFY(!ledger.update(u"unknown"_qs, {.outcome = TaskOutcome::dropped}).isEmpty());
    }

    void textsFromOutsideAreStoredAsTheyCame_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("quotes") << u"it's \"quoted\" `and` back\\slashed"_qs;
        QTest::newRow("statement") << u"x'); DROP TABLE tasks; --"_qs;
        QTest::newRow("placeholders") << u"? :name @p $1 %s %1"_qs;
        QTest::newRow("lines and unicode") << u"a\nb\r\n\tc ✓ 日本 \U0001F600"_qs;
        // The text is 12 characters long with the NUL in the middle, and must not end at it.
        QTest::newRow("NUL inside") << QString(u"before" % QChar(0) % u"after");
    }
    void textsFromOutsideAreStoredAsTheyCame() {
        QFETCH(QString, text);
        LedgerDatabase ledger(path());
        QVERIFY(ledger.open(now).error.isEmpty());
        // The text is used as key, kind and address, and below as reason. The update also has to
        // find the row by this key, so the text must come through unchanged as a search value as
        // well as a stored one.
        LedgerEntry entry = receivedTask(text);
        entry.kind = text;
        entry.address = text;
        QCOMPARE(ledger.insert(entry), QString());
        QCOMPARE(ledger.update(text, {.outcome = TaskOutcome::abandoned, .reason = text}),
                 QString());
        const auto stored = ledger.lastTask();
        QVERIFY(stored);
        QCOMPARE(stored->key, text);
        QCOMPARE(stored->kind, text);
        QCOMPARE(stored->address, text);
        QCOMPARE(stored->reason, text);
        // A readable table with one row shows that the "statement" text was stored and not run.
        QCOMPARE(ledger.recent(10).size(), 1);
    }

    void overlongTextsAreCut() {
        LedgerDatabase ledger(path());
        QVERIFY(ledger.open(now).error.isEmpty());
        LedgerEntry entry = receivedTask(u"long"_qs);
        // Longer than maxTextLength, so the insert has to shorten it. It still succeeds: a long
        // text costs its tail, not the row.
        entry.address = QString(100000, u'a');
        QCOMPARE(ledger.insert(entry), QString());
        QCOMPARE(ledger.lastTask()->address.size(), LedgerDatabase::maxTextLength);
    }

    void rowsOlderThanTheRetentionAreRemoved() {
        // The limit itself is kept. A row received exactly retentionDays before now stays, and one
        // received a second earlier goes, so prune() below removes one row of three.
        const QDateTime edge = now.addDays(-LedgerDatabase::retentionDays);
        {
            LedgerDatabase ledger(path());
            QVERIFY(ledger.open(now).error.isEmpty());
            QCOMPARE(ledger.insert(receivedTask(u"old"_qs, edge.addSecs(-1))), QString());
            QCOMPARE(ledger.insert(receivedTask(u"edge"_qs, edge)), QString());
            QCOMPARE(ledger.insert(receivedTask(u"new"_qs, now.addDays(-1))), QString());
            QCOMPARE(ledger.prune(now), 1);
            QCOMPARE(ledger.recent(10).size(), 2);
            // Inserted after prune(), so only the opening below can remove it.
            QCOMPARE(ledger.insert(receivedTask(u"older"_qs, edge.addDays(-5))), QString());
        }
        // Opening removes them too.
        LedgerDatabase ledger(path());
        QVERIFY(ledger.open(now).error.isEmpty());
        QStringList keys;
        for (const LedgerEntry& row : ledger.recent(10)) {
            keys.append(row.key);
        }
        // Newest first: "new" was received a day ago, "edge" at the limit.
        QCOMPARE(keys, QStringList({u"new"_qs, u"edge"_qs}));
    }

    void anUnreadableFileIsSetAsideAndANewOneStarted_data() {
        QTest::addColumn<bool>("damagePages");
        QTest::newRow("not a database") << false;
        QTest::newRow("damaged pages") << true;
    }
    void anUnreadableFileIsSetAsideAndANewOneStarted() {
        QFETCH(bool, damagePages);
        if (damagePages) {
            {
                LedgerDatabase ledger(path());
                QVERIFY(ledger.open(now).error.isEmpty());
                // Enough rows to make the file grow past the page that is damaged below.
                for (int i = 0; i < 200; ++i) {
                    QCOMPARE(ledger.insert(receivedTask(QString::number(i))), QString());
                }
            }
            // Moves whatever is left in the write-ahead log into the main file and empties the
            // log. Otherwise SQLite could read an intact copy of the page from the log and miss
            // the damage.
            onFile(path(), {u"PRAGMA wal_checkpoint(TRUNCATE)"_qs});
            QFile file(path());
            QVERIFY(file.open(QIODevice::ReadWrite));
            // The write below covers bytes 8192 to 12287, the third page at a page size of 4096.
            // The file must be longer than that, so that existing content is overwritten and the
            // file doesn't just grow.
            QVERIFY(file.size() > 3 * 4096);
            // Past the header page: the file still opens, the check finds the damage.
            file.seek(2 * 4096);
            file.write(QByteArray(4096, '\x5a'));
        } else {
            QFile file(path());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("this is not a ledger, but it is someone's data");
        }
        // Both branches have destroyed their QFile by now, which flushes it, so these are the
        // complete bytes on disk.
        const QByteArray before = fileBytes(path());

        LedgerDatabase ledger(path());
        const auto opening = ledger.open(now);
        // Bad content is no error of the opening, since a new ledger replaces the file. The notice
        // alone tells of it.
        QVERIFY2(opening.error.isEmpty(), qPrintable(opening.error));
        QVERIFY(opening.notice.contains(u"could not be read"));
        // With SQLite's reason, never an empty one.
        QVERIFY2(
            QRegularExpression(u"\\((Cannot read [^:]+: \\S|The ledger failed its check: \\S)"_qs)
                .match(opening.notice)
                .hasMatch(),
            qPrintable(opening.notice));
        const QStringList aside = setAside(QDir(_folder->path()));
        QCOMPARE(aside.size(), 1);
        // The notice names the file, so its owner can find the old data.
        QVERIFY(opening.notice.contains(aside.constFirst()));
        QCOMPARE(fileBytes(_folder->filePath(aside.constFirst())), before);
        // The new ledger starts empty: no rows are carried over from the damaged file, even where
        // some pages are still intact.
        QCOMPARE(ledger.recent(10).size(), 0);
        QCOMPARE(ledger.insert(receivedTask(u"after"_qs)), QString());
        QCOMPARE(ledger.recent(10).size(), 1);
    }

    void aLedgerThatCannotBeCreatedIsOffWithoutFailingItsCallers() {
        // A plain file stands where the path needs a folder, so nothing can be created below it.
        // Unlike missing permissions, this stops an administrator's account too.
        QFile blocker(_folder->filePath(u"not-a-folder"_qs));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        LedgerDatabase ledger(_folder->filePath(u"not-a-folder/activity.sqlite"_qs));
        QVERIFY(!ledger.open(now).error.isEmpty());
        // After a failed opening every call must still return: writes with an error text, reads
        // with an empty list or no entry. Callers then need no check of their own before each
        // call.
        QVERIFY(!ledger.insert(receivedTask(u"a"_qs)).isEmpty());
        QVERIFY(!ledger.update(u"a"_qs, {.outcome = TaskOutcome::dropped}).isEmpty());
        QCOMPARE(ledger.recent(10), QList<LedgerEntry>());
        QVERIFY(!ledger.lastTask());
    }

    void tasksLeftOnTheirWayEndWhenTheLedgerOpens() {
        {
            LedgerDatabase ledger(path());
            QVERIFY(ledger.open(now).error.isEmpty());
            QCOMPARE(ledger.insert(receivedTask(u"running"_qs)), QString());
            QCOMPARE(ledger.insert(receivedTask(u"done"_qs)), QString());
            // This row has ended before the file closes, so the next opening must leave its
            // outcome and its finish time alone.
            QCOMPARE(ledger.update(u"done"_qs, {.outcome = TaskOutcome::delivered,
                                                .finishedAt = now.addSecs(5)}),
                     QString());
        }
        LedgerDatabase ledger(path());
        // The time given to open() becomes the finish time of the interrupted task, 12:01:00 here,
        // as the moment it really stopped isn't known.
        QVERIFY(ledger.open(now.addSecs(60)).error.isEmpty());
        const QList<LedgerEntry> rows = ledger.recent(10);
        QCOMPARE(rows.size(), 2);
        // Both tasks have the same receivedAt, so the one inserted last, "done", comes first.
        QCOMPARE(rows.at(0).outcome, TaskOutcome::delivered);
        QCOMPARE(rows.at(0).finishedAt, now.addSecs(5));
        QCOMPARE(rows.at(1).outcome, TaskOutcome::abandoned);
        QCOMPARE(rows.at(1).reason, LedgerDatabase::interruptedReason());
        QCOMPARE(rows.at(1).finishedAt, now.addSecs(60));
    }

    void readsPageFilterAndCountPerDay() {
        LedgerDatabase ledger(path());
        QVERIFY(ledger.open(now).error.isEmpty());
        // Days are counted in local time, so the expected dates are converted as well. The test
        // then holds in time zones where noon UTC falls on another date.
        const QDate today = now.toLocalTime().date();
        const QDateTime yesterday = now.addDays(-1);
        const QList<std::pair<QDateTime, std::optional<LedgerChanges>>> tasks{
            {yesterday, LedgerChanges{.outcome = TaskOutcome::dropped}},
            {yesterday, LedgerChanges{.outcome = TaskOutcome::rewarded, .addReward = 1}},
            {now, LedgerChanges{.outcome = TaskOutcome::delivered}},
            {now, LedgerChanges{.outcome = TaskOutcome::abandoned}},
            {now, LedgerChanges{.outcome = TaskOutcome::recordingFailed, .addReward = 1}},
            {now, std::nullopt},
        };
        // The index serves as key, so the tasks have the keys "0" to "5". The last one gets no
        // update and stays open.
        for (int i = 0; i < tasks.size(); ++i) {
            QCOMPARE(ledger.insert(receivedTask(QString::number(i), tasks.at(i).first)), QString());
            if (tasks.at(i).second) {
                QCOMPARE(ledger.update(QString::number(i), *tasks.at(i).second), QString());
            }
        }

        const QList<LedgerEntry> newest = ledger.recent(2);
        QCOMPARE(newest.size(), 2);
        QCOMPARE(newest.at(0).key, u"5"_qs);
        // The third argument is the id where the page before ended, and that row isn't repeated.
        // The first page holds the keys 5 and 4, so this one starts at 3.
        const QList<LedgerEntry> next = ledger.recent(2, std::nullopt, newest.at(1).id);
        QCOMPARE(next.size(), 2);
        QCOMPARE(next.at(0).key, u"3"_qs);
        const QList<LedgerEntry> dropped = ledger.recent(10, TaskOutcome::dropped);
        QCOMPARE(dropped.size(), 1);
        QCOMPARE(dropped.at(0).key, u"0"_qs);

        const QList<DayCounts> days = ledger.dailyCounts(today.addDays(-1));
        QCOMPARE(days.size(), 2);
        // The reason list is empty because these tasks have no reason text, and an empty reason
        // isn't listed.
        QCOMPARE(days.at(0), (DayCounts{yesterday.toLocalTime().date(), 2, 1, 1, 1, 0, {}}));
        // Four tasks, the open one among them. The recordingFailed task counts twice: with the
        // delivered one it makes two results delivered, and with the abandoned one two failures.
        // Its reward gives the 1, and nothing was dropped today.
        QCOMPARE(days.at(1), (DayCounts{today, 4, 2, 1, 0, 2, {}}));
        // The day given is itself included; yesterday's row falls away.
        QCOMPARE(ledger.dailyCounts(today).size(), 1);
    }

    void eachDayKeepsItsMostFrequentFailureReasons() {
        LedgerDatabase ledger(path());
        QVERIFY(ledger.open(now).error.isEmpty());
        const QDateTime yesterday = now.addDays(-1);
        // Reasons of delivered tasks and of another day must not count.
        const QList<std::tuple<QDateTime, TaskOutcome, QString>> tasks{
            {now, TaskOutcome::abandoned, u"page did not load"_qs},
            {now, TaskOutcome::dropped, u"busy"_qs},
            {now, TaskOutcome::uploadFailed, u"page did not load"_qs},
            {now, TaskOutcome::dropped, u"busy"_qs},
            {now, TaskOutcome::abandoned, u"page did not load"_qs},
            {now, TaskOutcome::recordingFailed, u"no gas"_qs},
            {now, TaskOutcome::abandoned, u"a rare one"_qs},
            {now, TaskOutcome::delivered, u"not a failure"_qs},
            {now, TaskOutcome::delivered, u"not a failure"_qs},
            {now, TaskOutcome::delivered, u"not a failure"_qs},
            {now, TaskOutcome::delivered, u"not a failure"_qs},
            {yesterday, TaskOutcome::abandoned, u"yesterday's"_qs},
        };
        for (int i = 0; i < tasks.size(); ++i) {
            const auto& [at, outcome, reason] = tasks.at(i);
            QCOMPARE(ledger.insert(receivedTask(QString::number(i), at)), QString());
            QCOMPARE(ledger.update(QString::number(i), {.outcome = outcome, .reason = reason}),
                     QString());
        }
        // Reasons are grouped by text whatever the outcome: "page did not load" reaches 3 from two
        // abandoned tasks and one failed upload. "a rare one" and "no gas" both have 1, and only
        // the first in text order gets the third and last place. "not a failure" would lead with 4
        // if delivered tasks counted.
        const QList<DayCounts> days = ledger.dailyCounts(now.toLocalTime().date().addDays(-1));
        QCOMPARE(days.size(), 2);
        QCOMPARE(days.at(0).topReasons, (QList<ReasonCount>{{u"yesterday's"_qs, 1}}));
        // Ties are broken by the text, so the list is stable.
        QCOMPARE(days.at(1).topReasons,
                 (QList<ReasonCount>{
                     {u"page did not load"_qs, 3}, {u"busy"_qs, 2}, {u"a rare one"_qs, 1}}));
    }

    void theRecorderWritesEachStepOfATask_data() {
        using Stage = TaskEvent::Stage;
        QTest::addColumn<QList<TaskEvent>>("steps");
        QTest::addColumn<LedgerEntry>("expected");
        // The steps go up to 40 seconds after this start, so all of them still lie in the past
        // when the test runs.
        const QDateTime t0 = QDateTime::currentDateTimeUtc().addSecs(-100);
        const auto at = [t0](int seconds) {
            return t0.addSecs(seconds);
        };
        // Holds what the expected rows share. The id and the key are left out because they are
        // only known once the recorder has written the row.
        LedgerEntry base;
        base.kind = u"TWITTER_POST"_qs;
        base.address = u"https://x.com/a/status/1"_qs;
        base.receivedAt = at(0);
        const TaskEvent received{.task = 1,
                                 .stage = Stage::received,
                                 .at = at(0),
                                 .kind = base.kind,
                                 .url = base.address};

        LedgerEntry dropped = base;
        dropped.outcome = TaskOutcome::dropped;
        dropped.finishedAt = at(0);
        dropped.reason = u"another task was running"_qs;
        QTest::newRow("dropped") << QList<TaskEvent>{received,
                                                     {.task = 1,
                                                      .stage = Stage::dropped,
                                                      .at = at(0),
                                                      .reason = dropped.reason}}
                                 << dropped;

        LedgerEntry abandoned = base;
        abandoned.outcome = TaskOutcome::abandoned;
        abandoned.finishedAt = at(9);
        abandoned.reason = u"The page did not load"_qs;
        // The scrape time is taken from the event and not worked out from the times: the next case
        // ends after 12 seconds but reports 11000 ms.
        abandoned.scrapeMs = 9000;
        QTest::newRow("abandoned") << QList<TaskEvent>{received,
                                                       {.task = 1,
                                                        .stage = Stage::abandoned,
                                                        .at = at(9),
                                                        .reason = abandoned.reason,
                                                        .scrapeMs = 9000}}
                                   << abandoned;

        LedgerEntry unannounced = base;
        unannounced.outcome = TaskOutcome::uploadFailed;
        unannounced.finishedAt = at(12);
        unannounced.reason = u"stored, but not announced: the node was switched off"_qs;
        // A failed upload can still have a result. The file was stored before the announcement
        // failed, so its size and id must be kept along with the reason.
        unannounced.resultBytes = 4;
        unannounced.fileId = u"7"_qs;
        unannounced.scrapeMs = 11000;
        QTest::newRow("stored but not announced") << QList<TaskEvent>{received,
                                                                      {.task = 1,
                                                                       .stage = Stage::uploadFailed,
                                                                       .at = at(12),
                                                                       .reason = unannounced.reason,
                                                                       .resultBytes = 4,
                                                                       .fileId = u"7"_qs,
                                                                       .scrapeMs = 11000}}
                                                  << unannounced;

        LedgerEntry minted = base;
        minted.outcome = TaskOutcome::rewarded;
        // The finish time moves on with the steps, from the delivery at 12 seconds to the
        // recording at 40. The recorded stage has no outcome of its own here, so the row stays
        // rewarded.
        minted.finishedAt = at(40);
        minted.resultBytes = 4;
        minted.fileId = u"0"_qs;
        minted.scrapeMs = 11000;
        minted.reward = 2.5;
        minted.recordTx = u"0x01"_qs;
        minted.mintTx = u"0x02"_qs;
        const QList<TaskEvent> rewardedSteps{
            received,
            {.task = 1,
             .stage = Stage::delivered,
             .at = at(12),
             .resultBytes = 4,
             .fileId = u"0"_qs,
             .scrapeMs = 11000},
            {.task = 1, .stage = Stage::rewarded, .at = at(30), .reward = 2.5},
        };
        QTest::newRow("rewarded and minted")
            << (rewardedSteps + QList<TaskEvent>{{.task = 1,
                                                  .stage = Stage::recorded,
                                                  .at = at(40),
                                                  .recordTx = u"0x01"_qs,
                                                  .mintTx = u"0x02"_qs}})
            << minted;

        // Differs from the minted row in outcome, reason and the missing mint transaction. The
        // reward and the first transaction were already achieved, so a failed mint must not erase
        // them.
        LedgerEntry unminted = minted;
        unminted.outcome = TaskOutcome::recordingFailed;
        unminted.reason = u"insufficient funds"_qs;
        unminted.mintTx.clear();
        QTest::newRow("recorded, mint failed")
            << (rewardedSteps + QList<TaskEvent>{{.task = 1,
                                                  .stage = Stage::recordingFailed,
                                                  .at = at(40),
                                                  .reason = unminted.reason,
                                                  .recordTx = u"0x01"_qs}})
            << unminted;
    }
    void theRecorderWritesEachStepOfATask() {
        QFETCH(QList<TaskEvent>, steps);
        QFETCH(LedgerEntry, expected);
        // The recorder holds a pointer to the ledger, so the ledger is declared first and
        // destroyed last.
        ActivityLedger ledger(path());
        ActivityRecorder recorder(&ledger);
        for (const TaskEvent& step : steps) {
            recorder.record(step);
        }
        // Without a task, nothing is written.
        recorder.record({.task = 0, .stage = TaskEvent::Stage::uploadFailed});
        // The worker runs in order: the read sees every write asked for before it.
        const QList<LedgerEntry> rows = QCoro::waitFor(ledger.recent(10));
        // One row covers two rules: later steps update the row of their task instead of adding
        // one, and the event without a task added none.
        QCOMPARE(rows.size(), 1);
        // The database assigns the id and the recorder makes the key, so both are filled in here.
        // Taking the key from keyOf() also checks that it names the stored row.
        expected.id = rows.constFirst().id;
        expected.key = recorder.keyOf(1);
        QCOMPARE(rows.constFirst(), expected);
        // The status's last task follows the row.
        const std::optional<LastTask> last = recorder.lastTask();
        QVERIFY(last);
        QCOMPARE(last->type, expected.kind);
        QCOMPARE(last->outcome, outcomeName(expected.outcome));
    }

    void theLastTaskOutlivesARestart() {
        const QDateTime at = QDateTime::currentDateTimeUtc();
        {
            ActivityLedger ledger(path());
            ActivityRecorder recorder(&ledger);
            recorder.record(
                {.task = 1, .stage = TaskEvent::Stage::received, .at = at, .kind = u"PAGE"_qs});
            recorder.record({.task = 1,
                             .stage = TaskEvent::Stage::delivered,
                             .at = at.addSecs(5),
                             .resultBytes = 3,
                             .fileId = u"9"_qs});
            // The read is queued behind both writes, so once it returns they are done and the
            // ledger can be closed.
            QCoro::waitFor(ledger.recent(1));
        }
        ActivityLedger ledger(path());
        ActivityRecorder recorder(&ledger);
        // The new recorder gets no event, so its last task can only come from the file. It isn't
        // there at once, hence the polling before it is read.
        QTRY_VERIFY(recorder.lastTask());
        QCOMPARE(recorder.lastTask()->type, u"PAGE"_qs);
        QCOMPARE(recorder.lastTask()->outcome, u"delivered"_qs);
        QCOMPARE(recorder.lastTask()->finishedAt.toSecsSinceEpoch(),
                 at.addSecs(5).toSecsSinceEpoch());
    }

    void noSecretOfTheProcessReachesTheLedger() {
        const QString secret = u"s3cret-token-value"_qs;
        // The redactor is one instance for the whole process, so this text stays registered for
        // the tests that run afterwards.
        SecretRedactor::instance().add(secret);
        ActivityLedger ledger(path());
        ActivityRecorder recorder(&ledger);
        const QDateTime at = QDateTime::currentDateTimeUtc();
        recorder.record({.task = 1,
                         .stage = TaskEvent::Stage::received,
                         .at = at,
                         .kind = u"PAGE"_qs,
                         .url = u"https://x.com/?t="_qs + secret});
        recorder.record({.task = 1,
                         .stage = TaskEvent::Stage::abandoned,
                         .at = at,
                         .reason = u"refused with "_qs + secret});
        const auto row = QCoro::waitFor(ledger.lastTask());
        QVERIFY(row);
        QCOMPARE(row->outcome, TaskOutcome::abandoned);
        // Only the secret is taken out; the words around it stay, so the reason can still be read.
        QVERIFY(row->reason.startsWith(u"refused with "));
        QVERIFY(!row->reason.contains(secret));
        QVERIFY(!row->address.contains(secret));
    }

    void aSecondReaderChangesNothing() {
        {
            LedgerDatabase writer(path());
            QVERIFY(writer.open(now).error.isEmpty());
            QCOMPARE(writer.insert(receivedTask(u"running"_qs)), QString());
            // The writer stays open, so the reader joins a ledger in use. An ordinary opening
            // would end the running task as abandoned, as tasksLeftOnTheirWayEndWhenTheLedgerOpens
            // shows. A read-only one must leave it as received.
            ActivityLedger reader(path(), ActivityLedger::Access::readOnly);
            QVERIFY(QCoro::waitFor(reader.opened()).error.isEmpty());
            const auto last = QCoro::waitFor(reader.lastTask());
            QVERIFY(last);
            QCOMPARE(last->outcome, TaskOutcome::received);
            QVERIFY(!QCoro::waitFor(reader.insert(receivedTask(u"other"_qs))).isEmpty());
        }
        ActivityLedger missing(_folder->filePath(u"none.sqlite"_qs),
                               ActivityLedger::Access::readOnly);
        // Read-only access to a missing file is an error and must not leave an empty ledger
        // behind.
        QVERIFY(!QCoro::waitFor(missing.opened()).error.isEmpty());
        QVERIFY(!QFile::exists(_folder->filePath(u"none.sqlite"_qs)));
    }
};

// Runs the tests under a QCoreApplication, which needs no display but gives the event loop that
// the waits and the process calls rely on. The class with Q_OBJECT is defined in a .cpp file, so
// its moc output has to be included after it.
QTEST_GUILESS_MAIN(LedgerTest)

#include "ledger_test.moc"
