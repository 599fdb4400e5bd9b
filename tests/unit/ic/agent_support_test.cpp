#include "agent/ingress_expiry.h"

#include <QtTest>

using namespace ic::detail;

class AgentSupportTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void ingressExpiryRoundsLikeThePublicAgents_data() {
        QTest::addColumn<qint64>("nowMs");
        QTest::addColumn<qint64>("deltaMs");
        QTest::addColumn<quint64>("expectedNs");
        // 10:05:30.123 + 5 min rounds down to 10:10:00.
        QTest::newRow("minute") << qint64(1718013930123) << qint64(300000)
                                << quint64(1718014200000) * 1000000;
        // 10:00:20.25 + 90 s would round to 10:01:00, under a minute away: seconds instead.
        QTest::newRow("second") << qint64(1718013620250) << qint64(90000)
                                << quint64(1718013710000) * 1000000;
        QTest::newRow("exact minute")
            << qint64(1718013600000) << qint64(300000) << quint64(1718013900000) * 1000000;
    }

    void ingressExpiryRoundsLikeThePublicAgents() {
        QFETCH(qint64, nowMs);
        QFETCH(qint64, deltaMs);
        QFETCH(quint64, expectedNs);
        const quint64 expiry = ingressExpiryNanoseconds(nowMs, deltaMs);
        QCOMPARE(expiry, expectedNs);
        QVERIFY(expiry > quint64(nowMs + 60000) * 1000000 - 1);
        QVERIFY(expiry <= quint64(nowMs + deltaMs) * 1000000);
    }

    void readsTheReplicaExpiryWindow() {
        const QByteArray answer = "Invalid request expiry: Specified ingress_expiry not within "
                                  "expected range: Minimum allowed expiry: "
                                  "2024-06-10 10:00:00.000000000 UTC, Maximum allowed expiry: "
                                  "2024-06-10 10:05:30.000000000 UTC, "
                                  "Provided expiry:        2024-06-10 10:20:00.000000000 UTC";
        const auto middle = expiryWithinReplicaWindow(answer);
        QVERIFY(middle.has_value());
        QCOMPARE(*middle, quint64(1718013600) * 1000000000 + 165 * quint64(1000000000));
        QVERIFY(!expiryWithinReplicaWindow("Invalid request expiry: something else").has_value());
        QVERIFY(!expiryWithinReplicaWindow("Minimum allowed expiry: 2024-06-10 10:05:00 UTC, "
                                           "Maximum allowed expiry: 2024-06-10 10:00:00 UTC")
                     .has_value());
    }
};

QTEST_GUILESS_MAIN(AgentSupportTest)
#include "agent_support_test.moc"
