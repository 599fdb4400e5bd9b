// The node and the machine's network on a devnet: while the network is gone the node
// stays switched on, holds no connection and spends no reconnection; when the network
// returns or the machine wakes, both connections are rebuilt at once instead of after
// the reconnection delay.
#include "core/async/detached.h"
#include "core/logger/error_logger.h"
#include "feature/app/data/repositories/auth_repository_impl.h"
#include "feature/app/presentation/cubit/app_cubit.h"
#include "feature/connectivity/node_connectivity.h"
#include "feature/connectivity/reachability_source.h"
#include "feature/connectivity/sleep_detector.h"
#include "feature/control/control_answer.h"
#include "feature/control/control_request.h"
#include "feature/control/control_service.h"
#include "feature/home/presentation/cubit/home_cubit.h"
#include "home_fixture.h"

#include <QElapsedTimer>
#include <QTest>

using namespace norvane;
using namespace std::chrono_literals;
using norvane::test::HomeFixture;

namespace {

HomeTimings quickTimings() {
    // Long delays, so that a reconnection that waited one out cannot pass for an
    // immediate one; no stable period ends within a test.
    return test::connectionTimings(
        4s, {.base = 3s, .cap = 60s, .maxAttempts = 8, .stablePeriod = 120s});
}

// The shortest wait the backoff asks for before reconnection number `attempt` (from 0).
std::chrono::milliseconds shortestDelay(int attempt) {
    return quickTimings().retry.base * (1 << attempt) / 2;
}

class TestReachability : public ReachabilitySource {
public:
    bool isOnline() const override { return _online; }
    void set(bool online) {
        _online = online;
        Q_EMIT onlineChanged(online);
    }

private:
    bool _online = true;
};

std::chrono::milliseconds steadyNow() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

} // namespace

class NodeNetworkTest : public QObject {
    Q_OBJECT

private:
    HomeFixture _fixture{{u"replica"_qs, u"gateway"_qs, u"faults"_qs}, quickTimings()};
    TestReachability _network;
    // The wall clock runs with the monotonic one until the test makes it jump.
    std::chrono::milliseconds _wallAhead{0};
    std::unique_ptr<SleepDetector> _sleep;
    std::unique_ptr<NodeConnectivity> _connectivity;
    std::unique_ptr<ControlService> _control;

    HomeCubit& home() { return _fixture.home(); }

    int gatewayUpgrades() const {
        return _fixture.gateway({{u"action"_qs, u"list"_qs}}).value(u"upgrades").toInt(-1);
    }

    QString nodeStatus() const { return _control->status().value(u"node").toString(); }

    ControlAnswer ask(ControlRequest::Command command) {
        std::optional<QByteArray> reply;
        _control->handle(ControlRequest{command}.toJson(),
                         [&reply](const QByteArray& answer) { reply = answer; });
        if (!QTest::qWaitFor([&reply] { return reply.has_value(); }, 10000)) {
            return ControlAnswer::failure(QStringLiteral("no answer"));
        }
        const auto read = ControlAnswer::fromJson(*reply);
        return std::holds_alternative<ControlAnswer>(read)
                   ? std::get<ControlAnswer>(read)
                   : ControlAnswer::failure(u"unreadable"_qs);
    }

    void switchOnAndWait() {
        startDetached(home().setActive(true));
        QTRY_VERIFY_WITH_TIMEOUT(home().state().isActive, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(_fixture.gatewayConnections().size(), 2, 5000);
    }

    // A gateway close, waited out: the backoff has spent one reconnection.
    void closeAndWaitForTheReconnection() {
        const auto node = home().state().nodeWebSocket;
        _fixture.gateway({{u"action"_qs, u"close"_qs}, {u"canister"_qs, u"node"_qs}});
        QTRY_VERIFY_WITH_TIMEOUT(home().state().isActive && home().state().nodeWebSocket != node,
                                 20000);
        QCOMPARE(home().retryPolicy().failures(), 1);
    }

private Q_SLOTS:
    void initTestCase() {
        const QString failure = _fixture.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // An X account, so the command line may switch the node.
        TwitterEntity account{u"token"_qs, u"secret"_qs, 7, u"Node Runner"_qs, u"runner"_qs, {}};
        QCoro::waitFor(_fixture.authRepository().setAuthSession(
            AuthSessionDto{account, _fixture.session().state().iid}));
        QCoro::waitFor(_fixture.session().onStart());
        QVERIFY(_fixture.session().state().isLoggedIn);

        _sleep = std::make_unique<SleepDetector>(
            SleepClocks{[this] { return steadyNow() + _wallAhead; }, &steadyNow},
            SleepCheckTimings{.checkInterval = 50ms, .threshold = 10s});
        _connectivity = std::make_unique<NodeConnectivity>(&home(), &_network, _sleep.get());
        _control = std::make_unique<ControlService>(&_fixture.session(), &home(), [] {});
    }

    void cleanupTestCase() { QCoro::waitFor(ErrorLogger::readLogs()); }

    void cleanup() {
        _network.set(true);
        QCoro::waitFor(home().setActive(false));
        QTRY_COMPARE_WITH_TIMEOUT(_fixture.gatewayConnections().size(), 0, 10000);
    }

    void offlineWaitsWithoutAttemptsAndTheReturnReconnectsAtOnce() {
        switchOnAndWait();
        QCOMPARE(nodeStatus(), u"on"_qs);
        // The gateway closes; while the node waits to reconnect, the network goes.
        _fixture.gateway({{u"action"_qs, u"close"_qs}, {u"canister"_qs, u"node"_qs}});
        QTRY_VERIFY_WITH_TIMEOUT(!home().state().isActive, 5000);
        QVERIFY(home().isReconnecting());
        QCOMPARE(home().retryPolicy().failures(), 1);
        _network.set(false);

        QVERIFY(home().isWaitingForNetwork());
        QVERIFY(home().property("waitingForNetwork").toBool());
        QVERIFY(!home().state().isActive && !home().isConnecting() && !home().isReconnecting());
        QVERIFY(!_fixture.overlay().isVisible());
        QCOMPARE(nodeStatus(), u"offline"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(_fixture.gatewayConnections().size(), 0, 5000);

        // Nothing is attempted while offline: not the pending reconnection, not after a
        // wake.
        const int upgrades = gatewayUpgrades();
        QVERIFY(upgrades > 0);
        _wallAhead += 1h;
        // Longer than the longest first reconnection delay.
        QTest::qWait(static_cast<int>(quickTimings().reconnect.base.count()) + 500);
        QCOMPARE(gatewayUpgrades(), upgrades);
        QCOMPARE(home().retryPolicy().failures(), 1);
        QVERIFY(home().isWaitingForNetwork());
        QCOMPARE(nodeStatus(), u"offline"_qs);

        const auto wouldWait = shortestDelay(home().retryPolicy().failures());
        QElapsedTimer returned;
        returned.start();
        _network.set(true);
        QVERIFY(!home().isWaitingForNetwork());
        QTRY_VERIFY_WITH_TIMEOUT(home().state().isActive, 20000);
        qInfo(
            "up %lld ms after the network returned; the backoff would have waited %lld ms or more",
            returned.elapsed(), static_cast<long long>(wouldWait.count()));
        QVERIFY2(returned.elapsed() < wouldWait.count(),
                 qPrintable(u"reconnected after %1 ms"_qs.arg(returned.elapsed())));
        QTRY_COMPARE_WITH_TIMEOUT(_fixture.gatewayConnections().size(), 2, 5000);
        QCOMPARE(home().retryPolicy().failures(), 0);
        QCOMPARE(nodeStatus(), u"on"_qs);
    }

    void switchedOnAndOffWhileOffline() {
        _network.set(false);
        const int upgrades = gatewayUpgrades();
        // The command line switches on, and says why the node is not on.
        const ControlAnswer on = ask(ControlRequest::Command::NodeOn);
        QVERIFY(!on.ok);
        QVERIFY2(on.error.contains(u"network is offline"), qPrintable(on.error));
        QCOMPARE(nodeStatus(), u"offline"_qs);
        QVERIFY(!_fixture.overlay().isVisible());
        QCoro::waitFor(home().setActive(false));
        QCOMPARE(nodeStatus(), u"off"_qs);
        QVERIFY(!home().property("waitingForNetwork").toBool());

        _network.set(true);
        QTest::qWait(1000);
        QCOMPARE(gatewayUpgrades(), upgrades);
        QVERIFY(!home().state().isActive);
    }

    void aCutWhileBackingOffIsRebuiltAtOnceOnWaking() {
        switchOnAndWait();
        closeAndWaitForTheReconnection();

        // The connections die without a close frame, as in a sleep: the node waits out
        // its (grown) reconnection delay.
        _fixture.gateway({{u"action"_qs, u"cut"_qs}});
        QTRY_VERIFY_WITH_TIMEOUT(!home().state().isActive, 5000);
        QVERIFY(home().isReconnecting());
        QCOMPARE(home().retryPolicy().failures(), 2);
        // The delay now being waited out.
        const auto waiting = shortestDelay(home().retryPolicy().failures() - 1);

        QElapsedTimer woke;
        woke.start();
        _wallAhead += 2h;
        QTRY_VERIFY_WITH_TIMEOUT(home().state().isActive, 20000);
        qInfo("up %lld ms after the wake; the backoff was waiting %lld ms or more", woke.elapsed(),
              static_cast<long long>(waiting.count()));
        QVERIFY2(woke.elapsed() < waiting.count(),
                 qPrintable(u"reconnected after %1 ms"_qs.arg(woke.elapsed())));
        QTRY_COMPARE_WITH_TIMEOUT(_fixture.gatewayConnections().size(), 2, 5000);
        QCOMPARE(home().retryPolicy().failures(), 0);

        // A wake leaves a node the user switched off alone.
        QCoro::waitFor(home().setActive(false));
        const int upgrades = gatewayUpgrades();
        _wallAhead += 1h;
        QTest::qWait(1000);
        QCOMPARE(gatewayUpgrades(), upgrades);
        QVERIFY(!home().state().isActive);
    }
};

QTEST_GUILESS_MAIN(NodeNetworkTest)
#include "node_network_test.moc"
