// Whether and when the node tries again after a failure, and the words for why it failed.
#include "feature/home/presentation/cubit/connection_failure_reason.h"
#include "feature/home/presentation/cubit/retry_policy.h"

#include <QTest>

using namespace norvane;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(norvane::ConnectionFailure)

namespace {

RetryPolicy policy(double random) {
    return RetryPolicy({.base = 1s, .cap = 5min}, {.base = 1s, .cap = 30s, .maxAttempts = 3},
                       [random] { return random; });
}

} // namespace

class RetryPolicyTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keepingOnTryingDoublesToTheCapAndNeverGivesUp_data() {
        QTest::addColumn<ConnectionFailure>("failure");
        QTest::newRow("close") << ConnectionFailure::closed;
        QTest::newRow("failed registration") << ConnectionFailure::failed;
        QTest::newRow("no NODE connection") << ConnectionFailure::noNodeConnection;
    }

    void keepingOnTryingDoublesToTheCapAndNeverGivesUp() {
        QFETCH(ConnectionFailure, failure);
        RetryPolicy most = policy(0.999);
        RetryPolicy least = policy(0.0);
        // Ceilings 1, 2, 4, ... 256 s, then the cap of 5 minutes for good.
        const QList<qint64> ceilings{1, 2, 4, 8, 16, 32, 64, 128, 256, 300, 300};
        for (const qint64 ceiling : ceilings) {
            QCOMPARE(least.nextDelay(failure), std::chrono::milliseconds(ceiling * 500));
            QCOMPARE(most.nextDelay(failure),
                     std::chrono::milliseconds(static_cast<qint64>(ceiling * 999.5)));
        }
        for (int failure2 = 0; failure2 < 10000; ++failure2) {
            QVERIFY(most.nextDelay(failure));
        }
        QCOMPARE(most.nextDelay(failure), std::chrono::milliseconds(299850));
        most.reset();
        QCOMPARE(most.failures(), 0);
        QCOMPARE(most.nextDelay(failure), 999ms);
    }

    void withoutKeepingOnTryingOnlyClosesAreRetriedAndOnlyAFewTimes() {
        RetryPolicy retry = policy(0.0);
        retry.setKeepTrying(false);
        QVERIFY(!retry.nextDelay(ConnectionFailure::failed));
        QVERIFY(!retry.nextDelay(ConnectionFailure::noNodeConnection));
        retry.reset();
        QCOMPARE(retry.nextDelay(ConnectionFailure::closed), 500ms);
        QCOMPARE(retry.nextDelay(ConnectionFailure::closed), 1000ms);
        QCOMPARE(retry.nextDelay(ConnectionFailure::closed), 2000ms);
        QVERIFY(!retry.nextDelay(ConnectionFailure::closed));
        retry.reset();
        QCOMPARE(retry.nextDelay(ConnectionFailure::closed), 500ms);
    }

    void theNoticeIsShownOncePerRunOfFailures() {
        RetryPolicy retry = policy(0.5);
        QVERIFY(retry.takeNotice());
        QVERIFY(!retry.takeNotice());
        QVERIFY(!retry.takeNotice());
        retry.reset();
        QVERIFY(retry.takeNotice());
    }

    void reasonsSayWhatFailed_data() {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("reason");
        QTest::newRow("refused upgrade")
            << u"QWebSocketPrivate::processHandshake: Unhandled http status code: 503 "
               u"(Service Unavailable)."_qs
            << u"The network refused the connection (503)"_qs;
        QTest::newRow("replica error") << u"The replica answered HTTP 500: Service unavailable"_qs
                                       << u"The network could not register the node (500)"_qs;
        QTest::newRow("nobody listening")
            << u"Connection refused"_qs << u"The network cannot be reached"_qs;
        QTest::newRow("unknown host")
            << u"Host not found"_qs << u"The network cannot be reached"_qs;
        QTest::newRow("stream ended") << u"The remote host closed the connection"_qs
                                      << u"The network closed the connection"_qs;
        QTest::newRow("time-out") << u"Socket operation timed out"_qs
                                  << u"The network did not answer in time"_qs;
        QTest::newRow("anything else, first line only")
            << u"Certificate rejected\nat line 2"_qs
            << u"The connection failed: Certificate rejected"_qs;
        QTest::newRow("a long error, shortened")
            << QString(300, u'x')
            << u"The connection failed: "_qs + QString(119, u'x') + QChar(0x2026);
        QTest::newRow("nothing said") << QString() << u"The connection failed"_qs;
    }

    void reasonsSayWhatFailed() {
        QFETCH(QString, error);
        QFETCH(QString, reason);
        QCOMPARE(connectionFailureReason(error), reason);
    }
};

QTEST_GUILESS_MAIN(RetryPolicyTest)
#include "retry_policy_test.moc"
