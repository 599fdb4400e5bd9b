// A node switched on keeps trying through the local network's faults: a cut followed by
// a refused upgrade, replica 500 answers during a reconnection, and a cut every few
// seconds each end with the node on and earning once the fault stops; while it waits,
// `--status` says "reconnecting" with the reason, and `--node on` answers with it when
// its wait runs out. The user's "Off" and a sign-out end the retries. Without "Keep trying
// when the connection fails" the same faults leave the node off, as before.
#include "core/async/detached.h"
#include "core/logger/error_logger.h"
#include "feature/app/data/entities/auth_session_dto.h"
#include "feature/app/data/repositories/auth_repository_impl.h"
#include "feature/app/presentation/cubit/app_cubit.h"
#include "feature/control/control_answer.h"
#include "feature/control/control_request.h"
#include "feature/control/control_service.h"
#include "feature/home/presentation/cubit/home_cubit.h"
#include "feature/status/node_status_line.h"
#include "feature/utils/desktop_webview.h"
#include "feature/utils/url_schemes.h"
#include "home_fixture.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QTest>

using namespace norvane;
using namespace std::chrono_literals;
using norvane::test::HomeFixture;

namespace {

HomeTimings quickTimings() {
    HomeTimings timings = test::connectionTimings(
        4s, {.base = 200ms, .cap = 1600ms, .maxAttempts = 3, .stablePeriod = 3s});
    timings.scraping.afterLoad = 1500ms;
    return timings;
}

// Well past the longest wait between attempts.
constexpr int pastTheCapMs = 1600 * 3;
// From the end of a fault to the node on: the last wait, then a registration of each
// connection, on a machine busy with other tests.
constexpr int recoveryLimitMs = 30000;

QJsonObject onRegistration(const QJsonObject& command) {
    QJsonObject fault = command;
    fault.insert(u"method"_qs, u"ws_register"_qs);
    return fault;
}

} // namespace

class HomeRetryTest : public QObject {
    Q_OBJECT

private:
    HomeFixture _fixture{{u"replica"_qs, u"gateway"_qs, u"x"_qs, u"faults"_qs}, quickTimings()};
    std::unique_ptr<NodeStatusLine> _statusLine;
    std::unique_ptr<ControlService> _control;
    QStringList _notices;
    QList<TaskEvent> _events;
    QString _profileUrl;

    HomeCubit& home() { return _fixture.home(); }

    void switchOnAndWait() {
        startDetached(home().setActive(true));
        QTRY_VERIFY_WITH_TIMEOUT(home().state().isActive, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(_fixture.gatewayConnections().size(), 2, 5000);
    }

    QJsonObject status() const { return _control->status(); }

    int gatewayUpgrades() const {
        return _fixture.gateway({{u"action"_qs, u"list"_qs}}).value(u"upgrades").toInt(-1);
    }

    // `--status` while the node waits out a failure with `reason`.
    bool reportsReconnecting(const QString& reason) const {
        const QJsonObject now = status();
        return now.value(u"node").toString() == u"reconnecting" &&
               now.value(u"lastError").toString() == reason &&
               now.value(u"retryInSeconds").isDouble() &&
               now.value(u"statusLine").toString().startsWith(reason + u". Trying again");
    }

    ControlAnswer askNodeOn(ControlService& control) {
        std::optional<QByteArray> reply;
        control.handle(ControlRequest{ControlRequest::Command::NodeOn}.toJson(),
                       [&reply](const QByteArray& answer) { reply = answer; });
        if (!QTest::qWaitFor([&reply] { return reply.has_value(); }, 60000)) {
            return ControlAnswer::failure(QStringLiteral("no answer"));
        }
        const auto read = ControlAnswer::fromJson(*reply);
        return std::holds_alternative<ControlAnswer>(read)
                   ? std::get<ControlAnswer>(read)
                   : ControlAnswer::failure(u"unreadable: " + std::get<QString>(read));
    }

    // On with exactly its two connections, and a task of the network earns: results of
    // tasks cut short by the faults may still be owed first, so a few tasks are sent.
    void expectOnAndEarning() {
        QTRY_VERIFY_WITH_TIMEOUT(home().state().isActive, recoveryLimitMs);
        QCOMPARE(status().value(u"node").toString(), u"on"_qs);
        QVERIFY(status().value(u"lastError").isNull());
        QTRY_COMPARE_WITH_TIMEOUT(_fixture.gatewayConnections().size(), 2, 10000);
        const qsizetype since = _events.size();
        const auto rewarded = [this, since] {
            return std::any_of(_events.cbegin() + since, _events.cend(), [](const TaskEvent& e) {
                return e.stage == TaskEvent::Stage::rewarded;
            });
        };
        for (int task = 0; task < 4 && !rewarded(); ++task) {
            QTRY_VERIFY_WITH_TIMEOUT(!home().state().isScraping, 60000);
            const qsizetype before = _events.size();
            _fixture.gateway({{u"action"_qs, u"dispatch"_qs},
                              {u"type"_qs, u"TWITTER_PROFILE"_qs},
                              {u"url"_qs, _profileUrl}});
            // Its outcome (delivered, given up, dropped), then the network's answer.
            const auto ended = [this, before] {
                return std::any_of(_events.cbegin() + before, _events.cend(),
                                   [](const TaskEvent& e) {
                                       return e.stage != TaskEvent::Stage::received &&
                                              e.stage != TaskEvent::Stage::rewarded;
                                   });
            };
            QTRY_VERIFY_WITH_TIMEOUT(rewarded() || ended(), 60000);
            QTRY_VERIFY_WITH_TIMEOUT(rewarded(), 3000);
        }
        QVERIFY2(rewarded(), "no task earned after the fault stopped");
        QVERIFY(home().state().isActive);
    }

private Q_SLOTS:
    void initTestCase() {
        // Tasks come when the test sends them (and one to each new NODE connection).
        _fixture.devnet().setSetting(u"DEVNET_TASK_INTERVAL_MS"_qs, u"3600000"_qs);
        const QString failure = _fixture.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        _profileUrl = _fixture.devnet().url(u"x"_qs, u"X API and pages"_qs) + u"/norvane_dev"_qs;
        // An X account, so the command line may switch the node.
        TwitterEntity account{u"token"_qs, u"secret"_qs, 7, u"Node Runner"_qs, u"runner"_qs, {}};
        QCoro::waitFor(_fixture.authRepository().setAuthSession(
            AuthSessionDto{account, _fixture.session().state().iid}));
        QCoro::waitFor(_fixture.session().onStart());
        QVERIFY(_fixture.session().state().isLoggedIn);
        _statusLine = std::make_unique<NodeStatusLine>(&home());
        _control = std::make_unique<ControlService>(&_fixture.session(), &home(), [] {});
        _control->setStatusLine(_statusLine.get());
        connect(&home(), &HomeCubit::stateChanged, this, [this] {
            if (home().state().snackbarMessage) {
                _notices.append(*home().state().snackbarMessage);
            }
        });
        connect(&home(), &HomeCubit::taskProgress, this,
                [this](const TaskEvent& event) { _events.append(event); });
    }

    void init() {
        _notices.clear();
        home().setKeepTrying(true);
    }

    void cleanup() {
        _fixture.devnet().fault(u"replica"_qs, {{u"mode"_qs, u"clear"_qs}});
        // One refusal more, then none: spent here, by an activation that keeps trying.
        _fixture.gateway({{u"action"_qs, u"refuse_upgrade"_qs}, {u"count"_qs, 1}});
        if (!_fixture.session().state().iid) {
            return;
        }
        home().setKeepTrying(true);
        startDetached(home().setActive(true));
        QTRY_VERIFY_WITH_TIMEOUT(home().state().isActive, recoveryLimitMs);
        QCoro::waitFor(home().setActive(false));
        QTRY_COMPARE_WITH_TIMEOUT(_fixture.gatewayConnections().size(), 0, 10000);
    }

    void cleanupTestCase() {
        DesktopWebview::closeAll();
        QCoro::waitFor(ErrorLogger::readLogs());
    }

    void aCutAndRefusedUpgradesEndWithTheNodeOn() {
        switchOnAndWait();
        _fixture.gateway(
            {{u"action"_qs, u"refuse_upgrade"_qs}, {u"status"_qs, 503}, {u"count"_qs, 1000}});
        _fixture.gateway({{u"action"_qs, u"cut"_qs}});
        const QString reason = u"The network refused the connection (503)"_qs;
        QTRY_VERIFY_WITH_TIMEOUT(reportsReconnecting(reason), 20000);
        QVERIFY(home().property("reconnecting").toBool());
        QCOMPARE(home().property("retryReason").toString(), reason);
        // Refused again and again: the first failure's notice only.
        QTRY_VERIFY_WITH_TIMEOUT(home().retryPolicy().failures() >= 4, 20000);
        QCOMPARE(_notices, QStringList{u"Can't connect to RPC Service"_qs});

        _fixture.gateway({{u"action"_qs, u"refuse_upgrade"_qs}, {u"count"_qs, 1}});
        expectOnAndEarning();
        QCOMPARE(_notices, QStringList{u"Can't connect to RPC Service"_qs});
    }

    void replica500sDuringAReconnectionEndWithTheNodeOn_data() {
        QTest::addColumn<bool>("keepTrying");
        QTest::newRow("keep trying") << true;
        QTest::newRow("keep trying off: stays off") << false;
    }

    void replica500sDuringAReconnectionEndWithTheNodeOn() {
        QFETCH(bool, keepTrying);
        home().setKeepTrying(keepTrying);
        switchOnAndWait();
        _fixture.devnet().fault(u"replica"_qs, onRegistration({{u"mode"_qs, u"status"_qs},
                                                               {u"status"_qs, 500},
                                                               {u"count"_qs, QJsonValue::Null}}));
        _fixture.gateway({{u"action"_qs, u"close"_qs}, {u"canister"_qs, u"node"_qs}});
        if (keepTrying) {
            QTRY_VERIFY_WITH_TIMEOUT(
                reportsReconnecting(u"The network could not register the node (500)"_qs), 20000);
        }
        // The replica answers 500 for a while (thirty seconds, scaled down).
        QTest::qWait(3000);
        _fixture.devnet().fault(u"replica"_qs, {{u"mode"_qs, u"clear"_qs}});
        if (!keepTrying) {
            QTRY_COMPARE_WITH_TIMEOUT(_notices, QStringList{u"Can't connect to RPC Service"_qs},
                                      10000);
            QTest::qWait(pastTheCapMs);
            QVERIFY(!home().state().isActive);
            QCOMPARE(status().value(u"node").toString(), u"off"_qs);
            return;
        }
        expectOnAndEarning();
        QCOMPARE(_notices, QStringList{u"Can't connect to RPC Service"_qs});
    }

    void cutsInARowEndWithTheNodeOn_data() {
        QTest::addColumn<bool>("keepTrying");
        QTest::newRow("keep trying") << true;
        QTest::newRow("keep trying off: gives up") << false;
    }

    // A cut every twelve seconds for three minutes, scaled down.
    void cutsInARowEndWithTheNodeOn() {
        QFETCH(bool, keepTrying);
        home().setKeepTrying(keepTrying);
        switchOnAndWait();
        for (int cut = 0; cut < 15; ++cut) {
            _fixture.gateway({{u"action"_qs, u"cut"_qs}});
            QTest::qWait(1200);
        }
        if (!keepTrying) {
            QTRY_COMPARE_WITH_TIMEOUT(_notices,
                                      QStringList{u"Failed to connect to Node Service"_qs}, 20000);
            QVERIFY(!home().state().isActive);
            QCOMPARE(status().value(u"node").toString(), u"off"_qs);
            return;
        }
        expectOnAndEarning();
        // A cut during a registration is a failure with a notice; it is not repeated.
        QVERIFY2(_notices.size() <= 1, qPrintable(_notices.join(u", ")));
    }

    void nodeOnAnswersWithTheReasonWhenItsWaitRunsOut() {
        ControlService control(
            &_fixture.session(), &home(), [] {}, ControlService::Timings{.nodeOnLimit = 3s});
        _fixture.gateway(
            {{u"action"_qs, u"refuse_upgrade"_qs}, {u"status"_qs, 503}, {u"count"_qs, 1000}});
        // As the user's first press: a failure at once, then the node keeps trying.
        startDetached(home().setActive(true));
        QTRY_COMPARE_WITH_TIMEOUT(_notices, QStringList{u"Can't connect to RPC Service"_qs}, 20000);
        QVERIFY(home().isReconnecting());
        const ControlAnswer answer = askNodeOn(control);
        QVERIFY(!answer.ok);
        QCOMPARE(answer.error, u"The node was still reconnecting after 3 s: "
                               u"The network refused the connection (503)"_qs);
        // Still trying after the answer.
        QVERIFY(home().isReconnecting());
    }

    void offDuringTheWaitStopsTheRetries() {
        switchOnAndWait();
        _fixture.gateway(
            {{u"action"_qs, u"refuse_upgrade"_qs}, {u"status"_qs, 503}, {u"count"_qs, 1000}});
        _fixture.gateway({{u"action"_qs, u"cut"_qs}});
        QTRY_VERIFY_WITH_TIMEOUT(home().retryPolicy().failures() >= 2, 20000);
        QCoro::waitFor(home().setActive(false));
        QVERIFY(!home().isReconnecting());
        QCOMPARE(status().value(u"node").toString(), u"off"_qs);
        const int upgrades = gatewayUpgrades();
        QTest::qWait(pastTheCapMs);
        QCOMPARE(gatewayUpgrades(), upgrades);
        QVERIFY(!home().state().isActive && !home().isReconnecting());
    }

    // Last: the session is gone after it.
    void aSignOutStopsTheRetries() {
        switchOnAndWait();
        _fixture.gateway(
            {{u"action"_qs, u"refuse_upgrade"_qs}, {u"status"_qs, 503}, {u"count"_qs, 1000}});
        _fixture.gateway({{u"action"_qs, u"cut"_qs}});
        QTRY_VERIFY_WITH_TIMEOUT(home().isReconnecting(), 20000);
        QCoro::waitFor(_fixture.session().onLogout());
        QVERIFY(!_fixture.session().state().iid);
        QVERIFY(!home().isReconnecting());
        const int upgrades = gatewayUpgrades();
        QTest::qWait(pastTheCapMs);
        QCOMPARE(gatewayUpgrades(), upgrades);
        QCOMPARE(status().value(u"node").toString(), u"off"_qs);
        QVERIFY(!home().state().isActive);
    }
};

int main(int argc, char** argv) {
    // Before the application object: the deep-link scheme and the web engine's switches.
    norvane::registerUrlSchemes();
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            "--disable-background-networking --disable-component-update --disable-sync "
            "--disable-gpu");
    qunsetenv("XDG_DATA_HOME");
    QCoreApplication::setOrganizationName(QStringLiteral("norvanenetwork"));
    QCoreApplication::setApplicationName(QStringLiteral("norvanenetwork"));
    QApplication application(argc, argv);
    HomeRetryTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "home_retry_test.moc"
