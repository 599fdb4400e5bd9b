// The node controller's two gateway connections on a devnet, without "Keep trying when
// the connection fails": switching on and off, rebuilding both after a gateway close
// (spaced, bounded), staying off after an error, the watchdog for a missing NODE
// connection, and activations that never undo each other. Keeping on trying is
// home_retry_test's.
#include "core/async/detached.h"
#include "core/logger/error_logger.h"
#include "core/network/web_socket_connection.h"
#include "feature/app/presentation/cubit/app_cubit.h"
#include "feature/home/presentation/cubit/home_cubit.h"
#include "home_fixture.h"
#include "logged_errors.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace norvane;
using namespace std::chrono_literals;
using norvane::test::HomeFixture;

namespace {

// The values depend on one another: the 4 s watchdog must end before the 6 s of
// lateRegistrationMs, and the 3 s stablePeriod must be longer than the pause between two closes in
// closesInARowGiveUpWithANotice, or the count of failures would start again.
HomeTimings quickTimings() {
    HomeTimings timings = test::connectionTimings(
        4s, {.base = 200ms, .cap = 800ms, .maxAttempts = 3, .stablePeriod = 3s});
    timings.networkQuality.reportInterval = 500ms;
    return timings;
}

// A NODE registration answered only well after the watchdog: late rather than never, so no
// call of these tests is still being polled when they end.
constexpr int lateRegistrationMs = 6000;

// Adds the target to a copy of the command, replacing any "method" or "canister" it had. Naming
// one canister lets the RPC registration succeed while the NODE one is held up or refused.
QJsonObject replicaFault(const QString& canister, const QJsonObject& command) {
    QJsonObject fault = command;
    fault.insert(u"method"_qs, u"ws_register"_qs);
    fault.insert(u"canister"_qs, canister);
    return fault;
}

} // namespace

// One devnet and one controller serve all the tests, so each must leave the node off. The tests
// compare two views: the controller's state, and the gateway's own list of registered connections,
// which can lag behind the state and is therefore mostly polled.
class HomeConnectionsTest : public QObject {
    Q_OBJECT

private:
    HomeFixture _fixture{{u"replica"_qs, u"gateway"_qs, u"speedtest"_qs, u"faults"_qs},
                         quickTimings()};
    // Gets an entry for each state change that carries a snackbar message. Tests compare the whole
    // list, so a notice given twice fails them as surely as a missing one.
    QStringList _notices;

    HomeCubit& home() { return _fixture.home(); }

    // Activation runs detached, so the wait is for the state to report the node on, not for the
    // coroutine to finish.
    void switchOnAndWait() {
        startDetached(home().setActive(true));
        QTRY_VERIFY_WITH_TIMEOUT(home().state().isActive, 20000);
    }

    // Waiting for the gateway's list to empty, and not just for setActive(false), keeps a
    // connection of one test from being counted in the next.
    void switchOff() {
        QCoro::waitFor(home().setActive(false));
        QTRY_COMPARE_WITH_TIMEOUT(_fixture.gatewayConnections().size(), 0, 10000);
    }

private Q_SLOTS:
    void initTestCase() {
        const QString failure = _fixture.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // Possible only after start(), which creates the controller. This setting and the
        // connection below belong to that one HomeCubit, so a call to renewHome() would need both
        // made again.
        home().setKeepTrying(false);
        connect(&home(), &HomeCubit::stateChanged, this, [this] {
            if (home().state().snackbarMessage) {
                _notices.append(*home().state().snackbarMessage);
            }
        });
    }

    void cleanupTestCase() { QCoro::waitFor(ErrorLogger::readLogs()); }

    // Runs before each test. A replica fault would otherwise outlast the test that set it; notices
    // raised while the previous cleanup() switched off are dropped here too.
    void init() {
        _notices.clear();
        _fixture.devnet().fault(u"replica"_qs, {{u"mode"_qs, u"clear"_qs}});
    }

    // Runs after a failed test as well, and does no harm when the node is already off.
    void cleanup() { switchOff(); }

    void switchingOnRegistersBothConnectionsAndOffReleasesThem() {
        switchOnAndWait();
        const HomeState& on = home().state();
        QVERIFY(on.rpcWebsocket && on.nodeWebSocket);
        QVERIFY(on.rpcWebsocket->isConnected() && on.nodeWebSocket->isConnected());
        // The count is already 1 after an activation in which nothing was closed.
        QCOMPARE(on.reconnectAttempts, 1);
        QTRY_COMPARE_WITH_TIMEOUT(_fixture.gatewayConnections().size(), 2, 5000);
        QTRY_VERIFY(!_fixture.overlay().isVisible());

        QCoro::waitFor(home().setActive(false));
        QVERIFY(!home().state().isActive);
        QVERIFY(!home().state().rpcWebsocket && !home().state().nodeWebSocket);
        QTRY_COMPARE_WITH_TIMEOUT(_fixture.gatewayConnections().size(), 0, 5000);
        QVERIFY(!_fixture.overlay().isVisible());
        // Switching off by the user's own choice gives no notice, unlike the failures in the tests
        // below.
        QVERIFY(_notices.isEmpty());
    }

    void aGatewayCloseRebuildsBothWithNewKeysAndClientIds() {
        switchOnAndWait();
        // The old connections are kept aside so they can still be compared and asked whether they
        // are disposed once the state holds new ones.
        const auto firstRpc = home().state().rpcWebsocket;
        const auto firstNode = home().state().nodeWebSocket;
        const ic::BigInt firstNodeId = firstNode->clientId();

        _fixture.gateway({{u"action"_qs, u"close"_qs}, {u"canister"_qs, u"node"_qs}});
        // The state may still show the old connection just after the close, or none during the
        // rebuild, so the wait asks for an active node with a NODE connection that is present and
        // different.
        QTRY_VERIFY_WITH_TIMEOUT(home().state().isActive && home().state().nodeWebSocket &&
                                     home().state().nodeWebSocket != firstNode,
                                 20000);
        // Only the NODE connection was closed by the gateway, yet the RPC one must be replaced
        // too: the two are rebuilt as a pair.
        QVERIFY(home().state().rpcWebsocket != firstRpc);
        QVERIFY(firstRpc->isDisposed());
        QVERIFY(home().state().nodeWebSocket->clientId() != firstNodeId);
        // Checked before the slower wait on the gateway, because the count returns to 0 once the
        // new connections have lasted the stable period.
        QCOMPARE(home().retryPolicy().failures(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(_fixture.gatewayConnections().size(), 2, 5000);
        QVERIFY(_notices.isEmpty());
        // A connection that stays up long enough makes the next close a first one again.
        QTRY_COMPARE_WITH_TIMEOUT(home().retryPolicy().failures(), 0, 10000);
    }

    void closesInARowGiveUpWithANotice() {
        switchOnAndWait();
        // With maxAttempts at 3 the loop closes four times: closes 0, 1 and 2 are each followed by
        // a rebuild, and close 3 uses up the policy, so no new connection is awaited after it.
        for (int close = 0; close <= quickTimings().reconnect.maxAttempts; ++close) {
            const auto node = home().state().nodeWebSocket;
            QVERIFY(node);
            _fixture.gateway({{u"action"_qs, u"close"_qs}, {u"canister"_qs, u"rpc"_qs}});
            if (close < quickTimings().reconnect.maxAttempts) {
                // Comparing with the connection seen before the close matters: isActive alone
                // could still be true from before the close reached the client.
                QTRY_VERIFY_WITH_TIMEOUT(
                    home().state().isActive && home().state().nodeWebSocket != node, 20000);
            }
        }
        QTRY_COMPARE_WITH_TIMEOUT(_notices, QStringList{u"Failed to connect to Node Service"_qs},
                                  10000);
        QVERIFY(!home().state().isActive);
        QTRY_COMPARE_WITH_TIMEOUT(_fixture.gatewayConnections().size(), 0, 5000);
    }

    void aFailedNodeRegistrationLeavesTheNodeOff() {
        _fixture.devnet().fault(u"replica"_qs, replicaFault(_fixture.env().nodeCanisterId(),
                                                            {{u"mode"_qs, u"reject"_qs},
                                                             {u"code"_qs, 5},
                                                             {u"message"_qs, u"no"_qs},
                                                             {u"count"_qs, QJsonValue::Null}}));
        startDetached(home().setActive(true));
        // "Can't connect" is the notice for an open or registration that fails outright; the
        // watchdog's reads "Failed to connect". The wording shows which path ended the activation.
        QTRY_COMPARE_WITH_TIMEOUT(_notices, QStringList{u"Can't connect to Node Service"_qs},
                                  20000);
        QVERIFY(!home().state().isActive);
        QTRY_VERIFY(!_fixture.overlay().isVisible());
        // The RPC connection went with it; nothing reconnects by itself.
        QTRY_COMPARE_WITH_TIMEOUT(_fixture.gatewayConnections().size(), 0, 5000);
        // Longer than the 800 ms cap on reconnection waits, so a reconnection wrongly scheduled
        // would have had time to begin.
        QTest::qWait(1500);
        QVERIFY(!home().state().isActive);
    }

    void anUnreachableGatewayReportsTheRpcService() {
        _fixture.env().setGatewayUrl(u"ws://127.0.0.1:9/ic-gateway"_qs);
        startDetached(home().setActive(true));
        // The RPC connection is opened first, so an unreachable gateway is reported under its name
        // and the NODE connection is never reached.
        QTRY_COMPARE_WITH_TIMEOUT(_notices, QStringList{u"Can't connect to RPC Service"_qs}, 20000);
        // Lifted before the remaining checks, so that a failure in one of them does not leave
        // later tests with an unreachable gateway.
        _fixture.env().setGatewayUrl({});
        QVERIFY(!home().state().isActive);
        QTRY_VERIFY(!_fixture.overlay().isVisible());
    }

    void aMissingNodeConnectionEndsInTheWatchdogNotice() {
        _fixture.devnet().fault(
            u"replica"_qs,
            replicaFault(_fixture.env().nodeCanisterId(), {{u"mode"_qs, u"timeout"_qs},
                                                           {u"processingMs"_qs, lateRegistrationMs},
                                                           {u"count"_qs, QJsonValue::Null}}));
        startDetached(home().setActive(true));
        // The RPC connection enters the state on its own, while isActive stays false until the
        // NODE connection is there too. The watchdog covers this gap: it ends after 4 s, ahead of
        // the registration answered after 6 s.
        QTRY_VERIFY_WITH_TIMEOUT(home().state().rpcWebsocket, 10000);
        QVERIFY(!home().state().isActive);
        QTRY_COMPARE_WITH_TIMEOUT(_notices, QStringList{u"Failed to connect to Node Service"_qs},
                                  15000);
        QVERIFY(!home().state().rpcWebsocket);
        QVERIFY(!_fixture.overlay().isVisible());
    }

    void anEarlierWatchdogNeverTouchesALaterActivation() {
        // The first activation waits for a NODE registration that comes too late; the user
        // switches off and on again before its watchdog ends.
        _fixture.devnet().fault(
            u"replica"_qs,
            replicaFault(_fixture.env().nodeCanisterId(), {{u"mode"_qs, u"timeout"_qs},
                                                           {u"processingMs"_qs, lateRegistrationMs},
                                                           {u"count"_qs, 1}}));
        // The fault has a count of 1, so it delays this activation's NODE registration and leaves
        // the second activation's alone.
        startDetached(home().setActive(true));
        QTRY_VERIFY_WITH_TIMEOUT(home().state().rpcWebsocket, 10000);
        QCoro::waitFor(home().setActive(false));
        switchOnAndWait();
        const auto node = home().state().nodeWebSocket;
        // Waits 4000 + 1000 = 5000 ms from the second activation. The first one's watchdog started
        // earlier, so its end falls within this time.
        QTest::qWait(static_cast<int>(quickTimings().nodeWatchdog.count()) + 1000);
        QVERIFY(home().state().isActive);
        // The same connection object shows that the node was not quietly rebuilt during the wait,
        // which isActive alone would not reveal.
        QCOMPARE(home().state().nodeWebSocket, node);
        QVERIFY(_notices.isEmpty());
    }

    void theNetworkQualityReportGoesOutOnTheNodeConnectionOnceMeasured() {
        const QString principal = home().getPrincipalId();
        // Asks the gateway afresh at each call. Without a report for this principal the lookup
        // yields an empty object, which is what isEmpty() tests below.
        auto reported = [this, &principal] {
            return _fixture.gateway({{u"action"_qs, u"list"_qs}})[u"speedReports"][principal]
                .toObject();
        };
        switchOnAndWait();
        // Nothing is measured yet, so nothing is reported.
        QTest::qWait(1500);
        QVERIFY(reported().isEmpty());

        QCoro::waitFor(home().checkSpeedTest());
        // Both figures must be above zero before a report is expected, so the wait covers the two
        // together.
        QTRY_VERIFY_WITH_TIMEOUT(
            home().state().internetPing > 0 && home().state().internetSpeed > 0, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!reported().isEmpty(), 10000);
        QCOMPARE(reported()[u"ping"].toInt(), home().state().internetPing);
        QVERIFY(reported()[u"downloadSpeed"].toDouble() > 0);

        // Switched off, the timer still ticks but nothing goes out.
        switchOff();
        // The gateway's time of receipt is compared because a repeated report could carry the same
        // figures. The 1500 ms that follow span three report intervals of 500 ms.
        const double lastAt = reported()[u"at"].toDouble();
        QTest::qWait(1500);
        QCOMPARE(reported()[u"at"].toDouble(), lastAt);
    }

    // A repeated "Client connect open" opens a new NODE connection and closes the one it
    // replaces: the gateway never holds more than the two connections the state owns.
    void aSecondClientConnectOpenReplacesTheNodeConnection() {
        switchOnAndWait();
        const auto first = home().state().nodeWebSocket;
        // Makes the gateway send the message that, on the RPC connection, has the client open its
        // NODE connection.
        _fixture.gateway({{u"action"_qs, u"send"_qs},
                          {u"kind"_qs, u"message"_qs},
                          {u"canister"_qs, u"rpc"_qs},
                          {u"data"_qs, QJsonObject{{u"message"_qs, u"Client connect open"_qs}}}});
        QTRY_VERIFY_WITH_TIMEOUT(home().state().nodeWebSocket != first, 10000);
        QVERIFY(first->isDisposed());
        QVERIFY(!home().state().nodeWebSocket->isDisposed());
        QVERIFY(home().state().isActive);
        QTRY_COMPARE_WITH_TIMEOUT(_fixture.gatewayConnections().size(), 2, 5000);
        // The polling above is content with the first moment the count is 2; this later look shows
        // that it stays there.
        QTest::qWait(500);
        QCOMPARE(_fixture.gatewayConnections().size(), 2);
    }

    // A NODE connection that cannot even be opened is reported at once, not by the
    // watchdog, and leaves nothing registered.
    void aNodeOpenThatFailsIsReportedAtOnce() {
        switchOnAndWait();
        // Changed only once the node is on, so the RPC connection stays up to carry the message
        // and just the new NODE open meets the bad address. Its http scheme is refused before any
        // connecting.
        _fixture.env().setGatewayUrl(u"http://127.0.0.1:9/not-a-gateway"_qs);
        _fixture.gateway({{u"action"_qs, u"send"_qs},
                          {u"kind"_qs, u"message"_qs},
                          {u"canister"_qs, u"rpc"_qs},
                          {u"data"_qs, QJsonObject{{u"message"_qs, u"Client connect open"_qs}}}});
        // Half the watchdog's time, 2000 ms, so a notice from the watchdog could not arrive soon
        // enough to pass.
        QTRY_COMPARE_WITH_TIMEOUT(_notices, QStringList{u"Can't connect to Node Service"_qs},
                                  static_cast<int>(quickTimings().nodeWatchdog.count()) / 2);
        _fixture.env().setGatewayUrl({});
        QVERIFY(!home().state().isActive);
        QVERIFY(!_fixture.overlay().isVisible());
        const QStringList errors = test::loggedErrors();
        QVERIFY(std::any_of(errors.cbegin(), errors.cend(), [](const QString& error) {
            return error.startsWith(u"Error in connectNodeWebSocket: Not a WebSocket address");
        }));
        QTRY_COMPARE_WITH_TIMEOUT(_fixture.gatewayConnections().size(), 0, 5000);
    }

    void clientConnectOpenOnTheNodeConnectionOpensNothing() {
        switchOnAndWait();
        const auto node = home().state().nodeWebSocket;
        _fixture.gateway({{u"action"_qs, u"send"_qs},
                          {u"kind"_qs, u"message"_qs},
                          {u"canister"_qs, u"node"_qs},
                          {u"data"_qs, QJsonObject{{u"message"_qs, u"Client connect open"_qs}}}});
        QTest::qWait(1500);
        // The count alone proves little, since a replaced NODE connection would also leave two;
        // the comparison below rules that out.
        QCOMPARE(_fixture.gatewayConnections().size(), 2);
        QCOMPARE(home().state().nodeWebSocket, node);
    }
};

// The overlay is only asked whether it is visible, so these tests run without a GUI application.
QTEST_GUILESS_MAIN(HomeConnectionsTest)
#include "home_connections_test.moc"
