// The remote log sink against a real PostgreSQL server of the test's own: batches, the
// re-queue of a failed batch, a backlog through a slow link, TLS when offered, and the
// backlog kept on disk across a crash.
#include "core/storage/postgres_service.h"

#include "delaying_tcp_proxy.h"
#include "pg_test_cluster.h"

#include "core/async/task.h"
#include "core/error/norvane_error.h"
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace norvane;
using namespace std::chrono_literals;

// Runs PostgresService against a PostgreSQL cluster started for this class and compares three
// places an entry can be: the queue, the table and the spool file on disk. Most tests build
// options, let makeService wait for the first connection attempt, add entries, flush and then read
// the rows in id order. Failures are produced by a table constraint, a stopped server, a port with
// no listener or a trigger at commit. The cluster and the spool path are shared by all tests, so
// each test depends on init() emptying the table and removes the spool file itself where it uses
// one.
class PostgresServiceTest : public QObject {
    Q_OBJECT

private:
    test::PgTestCluster _cluster;
    QTemporaryDir _spoolFolder;
    // Read by the callback that makeService installs, at the time the service asks, so a test can
    // change the answer while its service is running.
    std::optional<QString> _principal;
    bool _principalUnreadable = false;

    // Port 0 selects the cluster; another port leads to a proxy, a silent server or nobody at all.
    // The times are short so that ticks and time-outs pass within a test.
    PostgresService::Options options(int port = 0) const {
        PostgresService::Options options;
        options.connection = {QStringLiteral("127.0.0.1"), port ? port : _cluster.port(),
                              test::PgTestCluster::database, test::PgTestCluster::user,
                              test::PgTestCluster::password};
        options.flushInterval = 100ms;
        options.connectTimeout = 1000ms;
        options.statementTimeout = 2000ms;
        options.handleInterrupt = false;
        return options;
    }

    std::unique_ptr<PostgresService> makeService(PostgresService::Options options) {
        auto service = std::make_unique<PostgresService>(
            options, [this]() -> QCoro::Task<std::optional<QString>> {
                if (_principalUnreadable) {
                    // Thrown inside the coroutine, so the service meets it when it awaits the
                    // principal.
                    throw NorvaneError(QStringLiteral("the store cannot be read"));
                }
                co_return _principal;
            });
        // Waits for the attempt to end, not for it to succeed: a service that could not connect is
        // returned as well, and callers check isConnected() where it matters. The wait also turns
        // the event loop, which the attempt needs to make progress.
        QSignalSpy connected(service.get(), &PostgresService::connectAttempted);
        connected.wait(3000);
        return service;
    }

    QString spoolPath() const { return _spoolFolder.filePath(QStringLiteral("spool.bin")); }

    // The path is the same at each call, which lets a second service take up what an earlier one
    // left behind.
    PostgresService::Options spooling(int port = 0) const {
        auto options_ = options(port);
        options_.spoolPath = spoolPath();
        return options_;
    }

    // The spool as the next run reads it.
    static LogSpool::Contents spooled(const QString& path) {
        // Callers destroy their service first, so that this reader is the only user of the file.
        LogSpool spool(path);
        LogSpool::Contents contents;
        spool.open(contents);
        return contents;
    }

    // The id follows the order of insertion, so comparing the result with a list checks the order
    // as well as the content. The columns are put into the statement as they stand and may be SQL
    // expressions.
    QString rows(const QString& columns = QStringLiteral("message")) {
        return _cluster.query(u"SELECT " + columns + u" FROM logs ORDER BY id");
    }

    static QStringList messages(const QList<PostgresService::Entry>& entries) {
        QStringList list;
        for (const auto& entry : entries) {
            list.append(entry.message);
        }
        return list;
    }

    // Both ends are included and numbers are padded to five digits: numbered(1, 1201) gives 1201
    // texts, from "entry 00001" to "entry 01201".
    static QStringList numbered(int first, int last) {
        QStringList list;
        for (int i = first; i <= last; ++i) {
            list.append(u"entry " + QString::number(i).rightJustified(5, u'0'));
        }
        return list;
    }

private Q_SLOTS:
    void initTestCase() {
        const QString failure = _cluster.setUp();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // Lets a test make an insert fail by its data alone: one entry with the text "refused"
        // brings down the statement that carries it, while the connection stays usable.
        _cluster.query(
            QStringLiteral("ALTER TABLE logs ADD CONSTRAINT refuse CHECK (message <> 'refused')"));
    }

    // Qt Test calls this before each test function and each of its data rows. The constraint and
    // the server's TLS setting are left as they are.
    void init() {
        _principal.reset();
        _principalUnreadable = false;
        _cluster.query(QStringLiteral("TRUNCATE logs"));
    }

    void writesBatchWithNullsForMissingPrincipalAndTrace() {
        auto service = makeService(options());
        QVERIFY(service->isConnected());
        // Flushed before the principal is set, so the callback still has none to give for this
        // entry.
        service->addLog(QStringLiteral("before sign-in"), std::nullopt);
        QCoro::waitFor(service->flushLogs());
        _principal = QStringLiteral("abcde-principal");
        service->addLog(QStringLiteral("signed in"), QStringLiteral("#0 frame"));
        QCoro::waitFor(service->flushLogs());
        // coalesce turns a database null into the word NULL, which tells it apart from an empty
        // string.
        QCOMPARE(rows(QStringLiteral("coalesce(principal_id, 'NULL'), log_level, message, "
                                     "coalesce(stacktrace, 'NULL')")),
                 QStringLiteral("NULL|error|before sign-in|NULL\n"
                                "abcde-principal|error|signed in|#0 frame"));
        QVERIFY(service->queued().isEmpty());
    }

    void failedInsertRollsBackAndRequeuesBatchAtHead() {
        auto service = makeService(options());
        for (const char* message : {"first", "refused", "third"}) {
            service->addLog(QString::fromLatin1(message), std::nullopt);
        }
        // A QCoro task runs as soon as it is called, up to its first suspension, so the flush is
        // under way when "meanwhile" is added. The returned batch must go in front of that entry,
        // not behind it.
        auto flush = service->flushLogs();
        service->addLog(QStringLiteral("meanwhile"), std::nullopt);
        QCoro::waitFor(std::move(flush));
        QCOMPARE(rows(), QString());
        QCOMPARE(messages(service->queued()),
                 (QStringList{QStringLiteral("first"), QStringLiteral("refused"),
                              QStringLiteral("third"), QStringLiteral("meanwhile")}));
    }

    void unreadablePrincipalIsWrittenAsNull() {
        auto service = makeService(options());
        _principalUnreadable = true;
        service->addLog(QStringLiteral("store broken"), std::nullopt);
        QCoro::waitFor(service->flushLogs());
        QCOMPARE(rows(QStringLiteral("coalesce(principal_id, 'NULL'), message")),
                 QStringLiteral("NULL|store broken"));
        QVERIFY(service->queued().isEmpty());
    }

    void failedBatchGoesBackAfterTheBatchesBeforeItWereWritten() {
        auto service = makeService(options());
        // With batches of 500 this makes 500, 500 and 201 entries. The first batch is committed,
        // the second fails, and the third must not overtake it.
        const QStringList entries = numbered(1, 1201);
        for (const QString& message : entries) {
            // The 700th entry, in the second batch of 500, is refused by the table.
            service->addLog(message == u"entry 00700" ? QStringLiteral("refused") : message,
                            std::nullopt);
        }
        QCoro::waitFor(service->flushLogs());
        QCOMPARE(rows().split(u'\n'), entries.mid(0, 500));
        // The 701 entries from number 501 on remain. Number 700 is at index 700 - 501 = 199 of
        // them, and carries its replaced text.
        QStringList expectedQueue = entries.mid(500);
        expectedQueue[199] = QStringLiteral("refused");
        QCOMPARE(messages(service->queued()), expectedQueue);
    }

    void emptyQueueMakesNoConnectionAttempt() {
        auto service = makeService(options(/*port with nobody listening*/ 1));
        // makeService has already waited for the attempt made at the start, so the count begins at
        // 1. The ticks that follow find an empty queue and must not raise it.
        QCOMPARE(service->connectionAttempts(), 1);
        QTest::qWait(500); // several ticks
        QCOMPARE(service->connectionAttempts(), 1);
        service->addLog(QStringLiteral("now"), std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(service->connectionAttempts() > 1, 3000);
    }

    void serverStoppedAndStartedLosesNoEntry() {
        auto service = makeService(options());
        service->addLog(QStringLiteral("e1"), std::nullopt);
        // The first entry has to be in the table before the server stops, so that the outage
        // begins with a connection that has worked.
        QTRY_COMPARE_WITH_TIMEOUT(rows(), QStringLiteral("e1"), 5000);
        QVERIFY(_cluster.stop().isEmpty());
        for (int i = 2; i <= 5; ++i) {
            service->addLog(u"e" + QString::number(i), std::nullopt);
            // Longer than the flush interval of 100 ms, so flushes are tried during the outage and
            // their entries have to survive the failures.
            QTest::qWait(150);
        }
        QVERIFY(_cluster.start().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(rows(), QStringLiteral("e1\ne2\ne3\ne4\ne5"), 10000);
        QVERIFY(service->queued().isEmpty());
    }

    void backlogDrainsThroughASlowLinkAfterAnOutage() {
        // 50 ms each way between the client and the server, with the production timings.
        test::DelayingTcpProxy proxy(quint16(_cluster.port()), 50ms);
        // A round trip through the proxy costs at least 100 ms. The default times replace the
        // short ones of the tests, so the result holds for the values the service normally runs
        // with.
        auto options_ = options(proxy.port());
        options_.flushInterval = PostgresService::Options{}.flushInterval;
        options_.connectTimeout = PostgresService::Options{}.connectTimeout;
        options_.statementTimeout = PostgresService::Options{}.statementTimeout;
        QVERIFY(_cluster.stop().isEmpty());
        auto service = makeService(options_);
        QVERIFY(!service->isConnected());
        const QStringList entries = numbered(1, 10000);
        for (const QString& message : entries) {
            service->addLog(message, QStringLiteral("#0 frame"));
        }
        // The whole backlog fits within the default limits; had the oldest entries been dropped,
        // the comparison of rows below could not hold.
        QCOMPARE(service->queued().size(), 10000);

        QVERIFY(_cluster.start().isEmpty());
        QElapsedTimer sinceBack;
        sinceBack.start();
        // An empty queue is not enough to stop on, since a batch being written has left the queue
        // and may still come back.
        while (sinceBack.elapsed() < 60000 &&
               (!service->queued().isEmpty() || service->isFlushing())) {
            QTest::qWait(100);
        }
        const qint64 drainMilliseconds = sinceBack.elapsed();
        qInfo("backlog of 10000 entries drained through the proxy in %lld ms", drainMilliseconds);
        QVERIFY2(drainMilliseconds < 60000, "the backlog did not drain within 60 s");
        QCOMPARE(rows().split(u'\n'), entries);
        QCOMPARE(_cluster.query(QStringLiteral("SELECT count(DISTINCT message) FROM logs")),
                 QStringLiteral("10000"));
    }

    void tlsIsUsedWhenTheServerOffersIt_data() {
        QTest::addColumn<bool>("serverTls");
        QTest::newRow("server without TLS") << false;
        QTest::newRow("server with TLS") << true;
    }

    void tlsIsUsedWhenTheServerOffersIt() {
        QFETCH(bool, serverTls);
        const QString failure = _cluster.setTls(serverTls);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // Asked repeatedly until the server reports the wanted setting, because the service must
        // not connect under the previous one.
        QTRY_COMPARE_WITH_TIMEOUT(_cluster.query(QStringLiteral("SHOW ssl")),
                                  serverTls ? QStringLiteral("on") : QStringLiteral("off"), 5000);
        auto service = makeService(options());
        QVERIFY(service->isConnected());
        service->addLog(QStringLiteral("over the wire"), std::nullopt);
        QCoro::waitFor(service->flushLogs());
        QCOMPARE(rows(), QStringLiteral("over the wire"));
        // pg_stat_ssl holds a row per server process. Sessions of earlier services may still be
        // listed, so the newest one with the client's application name is taken, while this
        // service is still connected.
        QCOMPARE(
            _cluster.query(QStringLiteral(
                "SELECT s.ssl FROM pg_stat_ssl s JOIN pg_stat_activity a USING (pid) WHERE "
                "a.application_name = 'norvanenetwork' ORDER BY a.backend_start DESC LIMIT 1")),
            serverTls ? QStringLiteral("t") : QStringLiteral("f"));
    }

    void closeWritesWhatIsQueued() {
        auto options_ = options();
        options_.flushInterval = 1h; // only close() flushes
        auto service = makeService(options_);
        service->addLog(QStringLiteral("last words"), std::nullopt);
        QCoro::waitFor(service->close());
        QCOMPARE(rows(), QStringLiteral("last words"));
        QVERIFY(!service->isConnected());
    }

    void queueIsBoundedDroppingOldest_data() {
        QTest::addColumn<qsizetype>("maxQueued");
        QTest::addColumn<qint64>("maxQueuedBytes");
        // Three entries come to a little over 3000 bytes and fit into 3500; a fourth would pass
        // 4000. Both limits therefore keep the same three of five entries.
        QTest::newRow("by entries") << qsizetype(3) << qint64(10 * 1024 * 1024);
        // Each entry takes a little over 1000 bytes.
        QTest::newRow("by bytes") << qsizetype(10000) << qint64(3500);
    }

    void queueIsBoundedDroppingOldest() {
        QFETCH(qsizetype, maxQueued);
        QFETCH(qint64, maxQueuedBytes);
        QFile::remove(spoolPath());
        const QString padding(1000, u'.');
        QStringList expected;
        {
            // With nobody listening on the port nothing can be written, so entries leave the queue
            // only by being dropped.
            auto options_ = spooling(1);
            options_.maxQueued = maxQueued;
            options_.maxQueuedBytes = maxQueuedBytes;
            auto service = makeService(options_);
            for (int i = 1; i <= 5; ++i) {
                service->addLog(QString::number(i) + padding, std::nullopt);
            }
            expected = QStringList{QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5")};
            for (QString& message : expected) {
                message += padding;
            }
            QCOMPARE(messages(service->queued()), expected);
        }
        // The spool dropped the same entries.
        QStringList kept;
        // Read after the block has destroyed the service, from the file alone.
        for (const auto& entry : spooled(spoolPath()).entries) {
            kept.append(entry.message);
        }
        QCOMPARE(kept, expected);
    }

    // A run that cannot reach the database ends without a word, as a crash does: the next
    // run sends its backlog in order, and a run after that sends nothing again.
    void backlogOfACrashedRunIsSentOnceAfterTheRestart() {
        QFile::remove(spoolPath());
        {
            auto service = makeService(spooling(/*port with nobody listening*/ 1));
            QVERIFY(service->isSpooling());
            service->addLog(QStringLiteral("e1"), std::nullopt);
            service->addLog(QStringLiteral("e2"), QStringLiteral("#0 frame"));
            service->addLog(QStringLiteral("e3"), std::nullopt);
        }
        // The table is not emptied between the two runs, so an entry sent again by the second
        // would show as an extra row.
        for (int run = 0; run < 2; ++run) {
            auto service = makeService(spooling());
            QTRY_VERIFY_WITH_TIMEOUT(service->queued().isEmpty() && !service->isFlushing(), 5000);
            QTest::qWait(300); // a few ticks more
            QCOMPARE(rows(QStringLiteral("message, coalesce(stacktrace, 'NULL')")),
                     QStringLiteral("e1|NULL\ne2|#0 frame\ne3|NULL"));
        }
        QVERIFY(spooled(spoolPath()).entries.isEmpty());
    }

    // A commit that fails leaves the batch in doubt: the server is asked how that
    // transaction ended (here: aborted) before the batch goes again, once.
    void batchWhoseCommitFailedIsAskedAboutAndSentOnce() {
        QFile::remove(spoolPath());
        // The first commit of rows into logs fails (a deferred check; the sequence is not
        // rolled back with the transaction).
        for (const char* statement :
             {"CREATE SEQUENCE commit_draws",
              "CREATE FUNCTION refuse_first_commit() RETURNS trigger LANGUAGE plpgsql AS $$ "
              "BEGIN IF nextval('commit_draws') = 1 THEN RAISE EXCEPTION 'refused at commit'; "
              "END IF; RETURN NULL; END $$",
              "CREATE CONSTRAINT TRIGGER refuse_first_commit AFTER INSERT ON logs DEFERRABLE "
              "INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION refuse_first_commit()"}) {
            QString error;
            _cluster.query(QString::fromLatin1(statement), &error);
            QVERIFY2(error.isEmpty(), qPrintable(error));
        }
        // Runs on an early return from a failed check too, so the trigger cannot reach later
        // tests. The trigger goes before the function, which PostgreSQL will not drop while a
        // trigger uses it.
        const auto dropFault = qScopeGuard([this] {
            _cluster.query(QStringLiteral("DROP TRIGGER refuse_first_commit ON logs"));
            _cluster.query(QStringLiteral("DROP FUNCTION refuse_first_commit"));
            _cluster.query(QStringLiteral("DROP SEQUENCE commit_draws"));
        });
        {
            auto options_ = spooling();
            // A tick in between could settle the doubtful batch before the test has looked at it.
            options_.flushInterval = 1h; // flushed by the test
            auto service = makeService(options_);
            service->addLog(QStringLiteral("c1"), std::nullopt);
            service->addLog(QStringLiteral("c2"), std::nullopt);
            // The trigger fires per row at commit: the row of "c1" draws 1 and the commit fails.
            // The next commit draws 2 and 3 for its two rows and passes.
            QCoro::waitFor(service->flushLogs());
            // Entries in doubt are counted apart from the queue, which is why the queue is empty
            // although nothing was stored.
            QCOMPARE(service->inDoubt(), 2);
            QVERIFY(service->queued().isEmpty());
            QCOMPARE(rows(), QString());
            QCoro::waitFor(service->flushLogs());
            QCOMPARE(service->inDoubt(), 0);
            QVERIFY(service->queued().isEmpty());
            QCOMPARE(rows(), QStringLiteral("c1\nc2"));
        }
        QVERIFY(spooled(spoolPath()).entries.isEmpty());
    }

    // A crash between a batch's commit and the spool's note that it was written: the
    // server's record of the batch's transaction decides whether it is sent again.
    void batchCaughtByACrashAtItsCommitIsSentOnlyIfItDidNotCommit_data() {
        QTest::addColumn<bool>("committed");
        QTest::newRow("the commit happened") << true;
        QTest::newRow("the commit did not happen") << false;
    }

    void batchCaughtByACrashAtItsCommitIsSentOnlyIfItDidNotCommit() {
        QFETCH(bool, committed);
        QFile::remove(spoolPath());
        // The batch's transaction, as the crashed run made it.
        PgConnection connection;
        // One deadline covers the whole exchange below, from opening the connection to ending the
        // transaction.
        const auto deadline = PgConnection::Clock::now() + 5s;
        QCoro::waitFor(connection.open(options().connection, deadline));
        QCoro::waitFor(connection.execute("BEGIN", {}, deadline));
        QCoro::waitFor(connection.execute(
            "INSERT INTO logs (log_level, message) VALUES ('error', 'e1'), ('error', 'e2')", {},
            deadline));
        // Asked before the transaction ends, since txid_current() gives the id of the transaction
        // it runs in; afterwards it would name a new one.
        const auto transaction =
            QCoro::waitFor(connection.execute("SELECT txid_current()", {}, deadline));
        QVERIFY(transaction);
        QCoro::waitFor(connection.execute(committed ? "COMMIT" : "ROLLBACK", {}, deadline));
        connection.close();
        {
            // Writes the file a crashed run would leave: entries 11 and 12 noted as pending under
            // the transaction's id, and 13 added later, outside that batch. The block closes the
            // spool before the service opens it.
            LogSpool spool(spoolPath());
            LogSpool::Contents contents;
            QCOMPARE(spool.open(contents), QString());
            QCOMPARE(spool.append({11, QStringLiteral("e1"), std::nullopt}), QString());
            QCOMPARE(spool.append({12, QStringLiteral("e2"), std::nullopt}), QString());
            QCOMPARE(spool.markPending({transaction->toULongLong(), {11, 12}}), QString());
            QCOMPARE(spool.append({13, QStringLiteral("e3"), std::nullopt}), QString());
        }
        QCOMPARE(rows(), committed ? QStringLiteral("e1\ne2") : QString());

        auto service = makeService(spooling());
        QTRY_VERIFY_WITH_TIMEOUT(
            service->queued().isEmpty() && service->inDoubt() == 0 && !service->isFlushing(), 5000);
        // Both cases end alike. After a commit only "e3" is sent; after a rollback all three are,
        // with the pending pair ahead of "e3".
        QCOMPARE(rows(), QStringLiteral("e1\ne2\ne3"));
        service.reset();
        const LogSpool::Contents left = spooled(spoolPath());
        QVERIFY(left.entries.isEmpty());
        // The note about the transaction must be gone too, not just the entries, so that a further
        // run has nothing to ask about.
        QVERIFY(!left.pending);
    }

    void eventLoopKeepsTurningWhileDatabaseHangs() {
        // A loopback server that accepts connections but never answers.
        QTcpServer silent;
        // The system completes the TCP connection for a listening socket, so the client gets as
        // far as waiting for a reply and only its own time-out can end the attempt.
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(10);
        QElapsedTimer elapsed;
        elapsed.start();
        // Built directly because makeService would use up the first connectAttempted signal, whose
        // argument is checked below.
        auto service = std::make_unique<PostgresService>(
            options(silent.serverPort()),
            []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
        QSignalSpy attempted(service.get(), &PostgresService::connectAttempted);
        QVERIFY(attempted.wait(5000));
        QCOMPARE(attempted.first().first().toBool(), false);
        // The time-out is 1000 ms; the lower bound leaves room for timer inaccuracy. A 10 ms
        // ticker could fire about 100 times in that span, so 40 allows for a busy machine yet
        // fails if the loop was blocked.
        QVERIFY(elapsed.elapsed() >= 900); // the connect time-out ran out...
        QVERIFY2(ticks >= 40, qPrintable(QString::number(ticks))); // ...while the loop turned
    }
};

QTEST_GUILESS_MAIN(PostgresServiceTest)
#include "postgres_service_test.moc"
