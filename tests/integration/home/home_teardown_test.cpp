// The node controller going away while its coroutines wait (a registration on its way, the
// watchdog for the NODE connection, a reconnection delay), on a devnet: what they waited for
// ends later, and none of them acts on the controller that is gone. Under the sanitizers a
// coroutine resumed into it is a use after free, and one left suspended is a leak.
#include "core/async/detached.h"
#include "core/logger/error_logger.h"
#include "feature/home/presentation/cubit/home_cubit.h"
#include "home_fixture.h"

#include <QTest>

using namespace norvane;
using namespace std::chrono_literals;
using norvane::test::HomeFixture;

namespace {

HomeTimings quickTimings() {
    return test::connectionTimings(2s,
                                   {.base = 1s, .cap = 1s, .maxAttempts = 3, .stablePeriod = 30s});
}

// Longer than any wait of quickTimings.
constexpr int pastEveryWaitMs = 4000;

enum class Moment { registering, watching, reconnecting };

} // namespace

Q_DECLARE_METATYPE(Moment)

class HomeTeardownTest : public QObject {
    Q_OBJECT

private:
    HomeFixture _fixture{{u"replica"_qs, u"gateway"_qs, u"faults"_qs}, quickTimings()};

    HomeCubit& home() { return _fixture.home(); }

    void switchOnAndWait() {
        startDetached(home().setActive(true));
        QTRY_VERIFY_WITH_TIMEOUT(home().state().isActive, 20000);
    }

private Q_SLOTS:
    void initTestCase() {
        const QString failure = _fixture.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void cleanupTestCase() { QCoro::waitFor(ErrorLogger::readLogs()); }

    void theControllerGoesWhileItWaits_data() {
        QTest::addColumn<Moment>("moment");
        QTest::newRow("its connection registering") << Moment::registering;
        QTest::newRow("its watchdog waiting for the NODE connection") << Moment::watching;
        QTest::newRow("its reconnection waiting out the delay") << Moment::reconnecting;
    }

    void theControllerGoesWhileItWaits() {
        QFETCH(Moment, moment);
        switch (moment) {
        case Moment::registering:
            // Returns at the first wait: the RPC connection's registration call.
            startDetached(home().setActive(true));
            QVERIFY(home().isConnecting());
            break;
        case Moment::watching:
            switchOnAndWait();
            break;
        case Moment::reconnecting:
            switchOnAndWait();
            _fixture.gateway({{u"action"_qs, u"close"_qs}, {u"canister"_qs, u"node"_qs}});
            QTRY_VERIFY_WITH_TIMEOUT(home().isReconnecting(), 10000);
            break;
        }

        _fixture.renewHome();
        // Replies, timers and delays of the controller that went all come due.
        QTest::qWait(pastEveryWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(_fixture.gatewayConnections().size(), 0, 10000);
        QVERIFY(!home().state().isActive && !home().isConnecting() && !home().isReconnecting());
    }
};

QTEST_GUILESS_MAIN(HomeTeardownTest)
#include "home_teardown_test.moc"
