// The real program through the local network's faults, driven as a user drives it: while
// the gateway refuses the connection, `--status` says "reconnecting" with the reason and
// the dashboard's "Try now" connects at once; with "Keep trying when the connection
// fails" turned off on the Settings page, the same fault leaves the node off.
#include "client_command.h"
#include "client_launcher.h"
#include "devnet_process.h"
#include "host_devnet.h"
#include "screen_probe_client.h"
#include "wait_for.h"
#include "window_driver.h"
#include "x_session.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QTest>

using norvane::test::DevnetProcess;
using namespace Qt::StringLiterals;

namespace {

constexpr int startLimitMs = 240000;
constexpr int stepLimitMs = 60000;
constexpr int commandLimitMs = 150000;

// Where the controls are in the 1280 × 720 main window: the dashboard's "Try now" (shown
// while the node reconnects), the side bar's Settings and Dashboard entries, and the
// Settings page's "Keep trying when the connection fails" switch.

const QString refused = u"The network refused the connection (503)"_qs;

} // namespace

class HostReconnectTest : public QObject {
    Q_OBJECT

private:
    XSession _x;
    WindowDriver _windows{_x};
    DevnetProcess _devnet{wholeNodeDevnet()};

    QJsonObject status(const ClientLauncher& launcher) const {
        const CommandRun run = runClientCommand(withoutDisplay(launcher.environment()),
                                                {QStringLiteral("--status")}, commandLimitMs);
        return QJsonDocument::fromJson(run.out.toUtf8()).object();
    }

    CommandRun nodeOn(const ClientLauncher& launcher) const {
        return runClientCommand(withoutDisplay(launcher.environment()),
                                {QStringLiteral("--node"), QStringLiteral("on")}, commandLimitMs);
    }

    int upgrades() const { return gatewayState(_devnet).value(u"upgrades").toInt(-1); }

    // Signed in, with the node switched on from the command line.
    // Clicks the control of that object name once the program's probe shows it.
    bool tap(const ClientLauncher::Client& client, const QString& name) const {
        const ScreenProbeClient probe(client.probePath);
        std::optional<ScreenProbeClient::Item> item;
        waitFor(
            [&] {
                item = probe.visible(name);
                return item.has_value();
            },
            stepLimitMs);
        return item && _windows.click(item->window, item->centre);
    }

    quint64 startSignedInWithTheNodeOn(ClientLauncher& launcher, ClientLauncher::Client& client) {
        client = launcher.start({}, _devnet.clientEnvironment());
        const quint64 window = _windows.managedWindow(client, startLimitMs);
        if (window == 0) {
            return 0;
        }
        _windows.signIn(window);
        if (QTest::currentTestFailed()) {
            return 0;
        }
        const CommandRun on = nodeOn(launcher);
        if (on.exitCode != 0) {
            qWarning("--node on: %s%s", qPrintable(on.out), qPrintable(on.err));
            return 0;
        }
        return window;
    }

private Q_SLOTS:
    void initTestCase() {
        const QString error = _x.start(true);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString failure = startDevnetForSignIn(_devnet);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void tryNowConnectsAtOnceAndStatusSaysWhy() {
        ClientLauncher launcher(_x.display());
        ClientLauncher::Client client;
        const auto stop = stopWhenDone(client);
        const quint64 window = startSignedInWithTheNodeOn(launcher, client);
        QVERIFY2(window != 0, "the node was not switched on");

        // Five refusals, then the gateway takes connections again.
        const int before = upgrades();
        gatewayCommand(
            _devnet, {{u"action"_qs, u"refuse_upgrade"_qs}, {u"status"_qs, 503}, {u"count"_qs, 5}});
        gatewayCommand(_devnet, {{u"action"_qs, u"cut"_qs}});
        // The cut first, then the refusals.
        QTRY_VERIFY_WITH_TIMEOUT(status(launcher).value(u"lastError").toString() == refused,
                                 stepLimitMs);
        const QJsonObject waiting = status(launcher);
        QCOMPARE(waiting.value(u"node").toString(), u"reconnecting"_qs);
        QVERIFY(waiting.value(u"retryInSeconds").isDouble());
        QVERIFY2(waiting.value(u"statusLine").toString().startsWith(refused + u". Trying again"),
                 qPrintable(waiting.value(u"statusLine").toString()));

        // Every refusal spent, the node waits seconds for its next try: "Try now".
        QTRY_VERIFY_WITH_TIMEOUT(upgrades() >= before + 5, 120000);
        QTRY_VERIFY_WITH_TIMEOUT(status(launcher).value(u"retryInSeconds").toInt() >= 4, 60000);
        QVERIFY(tap(client, u"tryNowButton"_qs));
        QTRY_COMPARE_WITH_TIMEOUT(status(launcher).value(u"node").toString(), u"on"_qs,
                                  stepLimitMs);
        QVERIFY(ClientLauncher::output(client).contains(
            u"Trying to connect again now, as the user asked"));
        QVERIFY(status(launcher).value(u"lastError").isNull());
        QTRY_COMPARE_WITH_TIMEOUT(registeredConnections(_devnet), 2, stepLimitMs);
    }

    void withoutKeepingOnTryingARefusalLeavesTheNodeOff() {
        ClientLauncher launcher(_x.display());
        ClientLauncher::Client client;
        const auto stop = stopWhenDone(client);
        const quint64 window = startSignedInWithTheNodeOn(launcher, client);
        QVERIFY2(window != 0, "the node was not switched on");

        // The user turns the setting off on the Settings page.
        const QString settingsFile = launcher.environment().value(u"XDG_CONFIG_HOME"_qs) +
                                     u"/norvanenetwork/norvanenetwork/settings.ini"_qs;
        const auto settingIsOff = [&settingsFile] {
            QFile file(settingsFile);
            return file.open(QIODevice::ReadOnly) &&
                   file.readAll().contains("keepTryingOnFailure=false");
        };
        QVERIFY(tap(client, u"menu4"_qs));
        QVERIFY(tap(client, u"keepTryingSwitch"_qs));
        QTRY_VERIFY_WITH_TIMEOUT(settingIsOff(), 10000);
        QVERIFY(tap(client, u"menu1"_qs));

        const int before = upgrades();
        gatewayCommand(
            _devnet,
            {{u"action"_qs, u"refuse_upgrade"_qs}, {u"status"_qs, 503}, {u"count"_qs, 1000}});
        gatewayCommand(_devnet, {{u"action"_qs, u"cut"_qs}});
        // The close is retried, the refusal is not.
        QTRY_VERIFY_WITH_TIMEOUT(upgrades() > before, stepLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(status(launcher).value(u"node").toString(), u"off"_qs,
                                  stepLimitMs);
        const int refusals = upgrades();
        QTest::qWait(5000);
        QCOMPARE(upgrades(), refusals);
        QCOMPARE(status(launcher).value(u"node").toString(), u"off"_qs);
        // One refusal more, then none.
        gatewayCommand(_devnet, {{u"action"_qs, u"refuse_upgrade"_qs}, {u"count"_qs, 1}});
    }
};

QTEST_GUILESS_MAIN(HostReconnectTest)
#include "host_reconnect_test.moc"
