// The remote log sink against a real PostgreSQL server of the test's own.
#include "core/storage/postgres_service.h"

#include "pg_test_cluster.h"

#include "core/async/task.h"
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace norvane;
using namespace std::chrono_literals;

class PostgresServiceTest : public QObject {
    Q_OBJECT

private:
    test::PgTestCluster _cluster;
    std::optional<QString> _principal;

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
            options, [this]() -> QCoro::Task<std::optional<QString>> { co_return _principal; });
        QSignalSpy connected(service.get(), &PostgresService::connectAttempted);
        connected.wait(3000);
        return service;
    }

    QString rows(const QString& columns = QStringLiteral("message")) {
        return _cluster.query(u"SELECT " + columns + u" FROM logs ORDER BY id");
    }

private Q_SLOTS:
    void initTestCase() {
        const QString failure = _cluster.setUp();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        _cluster.query(
            QStringLiteral("ALTER TABLE logs ADD CONSTRAINT refuse CHECK (message <> 'refused')"));
    }

    void init() {
        _principal.reset();
        _cluster.query(QStringLiteral("TRUNCATE logs"));
    }

    void writesBatchWithNullsForMissingPrincipalAndTrace() {
        auto service = makeService(options());
        QVERIFY(service->isConnected());
        service->addLog(QStringLiteral("before sign-in"), std::nullopt);
        QCoro::waitFor(service->flushLogs());
        _principal = QStringLiteral("abcde-principal");
        service->addLog(QStringLiteral("signed in"), QStringLiteral("#0 frame"));
        QCoro::waitFor(service->flushLogs());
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
        auto flush = service->flushLogs();
        service->addLog(QStringLiteral("meanwhile"), std::nullopt);
        QCoro::waitFor(std::move(flush));
        QCOMPARE(rows(), QString());
        QStringList queued;
        for (const auto& entry : service->queued()) {
            queued.append(entry.message);
        }
        QCOMPARE(queued, (QStringList{QStringLiteral("first"), QStringLiteral("refused"),
                                      QStringLiteral("third"), QStringLiteral("meanwhile")}));
    }

    void emptyQueueMakesNoConnectionAttempt() {
        auto service = makeService(options(/*port with nobody listening*/ 1));
        QCOMPARE(service->connectionAttempts(), 1);
        QTest::qWait(500); // several ticks
        QCOMPARE(service->connectionAttempts(), 1);
        service->addLog(QStringLiteral("now"), std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(service->connectionAttempts() > 1, 3000);
    }

    void serverStoppedAndStartedLosesNoEntry() {
        auto service = makeService(options());
        service->addLog(QStringLiteral("e1"), std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(rows(), QStringLiteral("e1"), 5000);
        QVERIFY(_cluster.stop().isEmpty());
        for (int i = 2; i <= 5; ++i) {
            service->addLog(u"e" + QString::number(i), std::nullopt);
            QTest::qWait(150);
        }
        QVERIFY(_cluster.start().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(rows(), QStringLiteral("e1\ne2\ne3\ne4\ne5"), 10000);
        QVERIFY(service->queued().isEmpty());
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

    void queueIsBoundedDroppingOldest() {
        auto options_ = options(1);
        options_.maxQueued = 3;
        auto service = makeService(options_);
        for (int i = 1; i <= 5; ++i) {
            service->addLog(QString::number(i), std::nullopt);
        }
        QStringList queued;
        for (const auto& entry : service->queued()) {
            queued.append(entry.message);
        }
        QCOMPARE(queued,
                 (QStringList{QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5")}));
    }

    void eventLoopKeepsTurningWhileDatabaseHangs() {
        // A loopback server that accepts connections but never answers.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(10);
        QElapsedTimer elapsed;
        elapsed.start();
        auto service = std::make_unique<PostgresService>(
            options(silent.serverPort()),
            []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
        QSignalSpy attempted(service.get(), &PostgresService::connectAttempted);
        QVERIFY(attempted.wait(5000));
        QCOMPARE(attempted.first().first().toBool(), false);
        QVERIFY(elapsed.elapsed() >= 900); // the connect time-out ran out...
        QVERIFY2(ticks >= 40, qPrintable(QString::number(ticks))); // ...while the loop turned
    }
};

QTEST_GUILESS_MAIN(PostgresServiceTest)
#include "postgres_service_test.moc"
