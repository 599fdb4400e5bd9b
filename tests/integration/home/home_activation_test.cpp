// A connection still settling when the user switches off belongs to an earlier
// activation: what arrives on it is ignored, so it cannot switch the node back on.
#include "core/async/detached.h"
#include "core/logger/error_logger.h"
#include "feature/home/presentation/cubit/home_cubit.h"
#include "home_fixture.h"

#include <QTest>

using namespace norvane;
using namespace std::chrono_literals;
using norvane::test::HomeFixture;

namespace {

// A long settle keeps the RPC connection open, and not yet owned by the state, long
// enough to switch off and send on it.
HomeTimings settlingTimings() {
    HomeTimings timings;
    timings.registrationSettle = 4s;
    timings.nodeWatchdog = 20s;
    return timings;
}

} // namespace

class HomeActivationTest : public QObject {
    Q_OBJECT

private:
    HomeFixture _fixture{{u"replica"_qs, u"gateway"_qs, u"faults"_qs}, settlingTimings()};

    HomeCubit& home() { return _fixture.home(); }

    bool registered(const QString& canisterId) {
        const QList<QJsonObject> connections = _fixture.gatewayConnections();
        return std::any_of(connections.cbegin(), connections.cend(), [&](const auto& connection) {
            return connection[u"canisterId"].toString() == canisterId;
        });
    }

private Q_SLOTS:
    void initTestCase() {
        const QString failure = _fixture.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void cleanupTestCase() { QCoro::waitFor(ErrorLogger::readLogs()); }

    void aMessageOnAConnectionOfAnEarlierActivationIsIgnored() {
        startDetached(home().setActive(true));
        // Registered at the gateway, but still settling on the client's side.
        QTRY_VERIFY_WITH_TIMEOUT(registered(_fixture.env().rpcCanisterId()), 10000);
        QVERIFY(!home().state().rpcWebsocket);
        QCoro::waitFor(home().setActive(false));

        _fixture.gateway({{u"action"_qs, u"send"_qs},
                          {u"kind"_qs, u"message"_qs},
                          {u"canister"_qs, u"rpc"_qs},
                          {u"data"_qs, QJsonObject{{u"message"_qs, u"Client connect open"_qs}}}});
        // Once settled, the orphans (this RPC connection and the NODE connection its
        // confirmation opened) are closed, and nothing has switched the node on again.
        QTRY_COMPARE_WITH_TIMEOUT(_fixture.gatewayConnections().size(), 0,
                                  static_cast<int>(settlingTimings().registrationSettle.count()) +
                                      5000);
        QTest::qWait(1000);
        QVERIFY(_fixture.gatewayConnections().isEmpty());
        QVERIFY(!home().state().isActive);
        QVERIFY(!home().state().nodeWebSocket && !home().state().rpcWebsocket);
    }
};

QTEST_GUILESS_MAIN(HomeActivationTest)
#include "home_activation_test.moc"
