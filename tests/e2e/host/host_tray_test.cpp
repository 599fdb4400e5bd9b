// The real program's tray icon under Xvfb with a real tray (trayer, an XEmbed tray):
// the icon appears in the tray, its menu opens the window, switches the node and quits;
// with "Keep running in the tray when the window is closed" on, closing the window leaves
// the program running until --quit. The menu is opened with the mouse and driven with
// the keyboard, as a user does.
#include "client_command.h"
#include "client_launcher.h"
#include "devnet_process.h"
#include "host_devnet.h"
#include "wait_for.h"
#include "window_driver.h"
#include "x_session.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QRegularExpression>
#include <QTest>

using norvane::test::DevnetProcess;

namespace {

constexpr int startLimitMs = 240000;
constexpr int stepLimitMs = 60000;
constexpr int commandLimitMs = 150000;

// The keys that pick an entry of the freshly opened tray menu: Open is the first entry,
// the node's switch the second, Quit the last.
const QStringList openEntry{QStringLiteral("Down"), QStringLiteral("Return")};
const QStringList switchEntry{QStringLiteral("Down"), QStringLiteral("Down"),
                              QStringLiteral("Return")};
const QStringList quitEntry{QStringLiteral("Up"), QStringLiteral("Return")};

} // namespace

class HostTrayTest : public QObject {
    Q_OBJECT

private:
    XSession _x;
    QProcess _tray;
    // Drives the program's windows; the tray's own managed windows are none of them.
    std::unique_ptr<WindowDriver> _windows;
    DevnetProcess _devnet{{QStringLiteral("x"), QStringLiteral("speedtest"), QStringLiteral("evm"),
                           QStringLiteral("replica"), QStringLiteral("gateway")}};

    // The program's windows embedded in the tray's windows: its icon.
    QList<quint64> trayIcons() const {
        QList<quint64> icons;
        const QStringList trayWindows =
            _x.tool(QStringLiteral("xdotool"),
                    {QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("trayer")})
                .split(u'\n', Qt::SkipEmptyParts);
        static const QRegularExpression line(QStringLiteral("^\\s+(0x[0-9a-f]+) \"([^\"]*)\""),
                                             QRegularExpression::MultilineOption);
        for (const QString& trayWindow : trayWindows) {
            const QString tree =
                _x.tool(QStringLiteral("xwininfo"),
                        {QStringLiteral("-tree"), QStringLiteral("-id"), trayWindow.trimmed()});
            auto matches = line.globalMatch(tree);
            while (matches.hasNext()) {
                const QRegularExpressionMatch match = matches.next();
                if (match.captured(2) == u"norvanenetwork") {
                    icons.append(match.captured(1).mid(2).toULongLong(nullptr, 16));
                }
            }
        }
        return icons;
    }

    quint64 waitForTrayIcon() const {
        quint64 icon = 0;
        waitFor(
            [&] {
                const QList<quint64> icons = trayIcons();
                icon = icons.isEmpty() ? 0 : icons.constFirst();
                return icon != 0 && _x.windowInfo(icon) && _x.windowInfo(icon)->viewable;
            },
            stepLimitMs);
        return icon;
    }

    // Opens the icon's menu with the right button and picks an entry with `keys`.
    void chooseFromTrayMenu(quint64 icon, const QStringList& entryKeys) const {
        QVERIFY(_windows->click(icon, QPoint(4, 4), 3));
        // The menu takes the keyboard once it is up.
        QTest::qWait(1000);
        const QStringList keys =
            QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("150")} +
            entryKeys;
        int exitCode = -1;
        _x.tool(QStringLiteral("xdotool"), keys, &exitCode);
        QCOMPARE(exitCode, 0);
    }

    // Runs the program as a command against the running one, with no display.
    CommandRun run(const ClientLauncher& launcher, const QStringList& arguments) const {
        return runClientCommand(withoutDisplay(launcher.environment()), arguments, commandLimitMs);
    }

    QString nodeState(const ClientLauncher& launcher) const {
        const CommandRun status = run(launcher, {QStringLiteral("--status")});
        if (status.exitCode != 0) {
            return u"--status failed: " + status.err;
        }
        return QJsonDocument::fromJson(status.out.toUtf8()).object().value(u"node").toString();
    }

private Q_SLOTS:
    void initTestCase() {
        const QString error = _x.start(true);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        _tray.setProcessEnvironment(_x.environment());
        _tray.setStandardOutputFile(QProcess::nullDevice());
        _tray.setStandardErrorFile(QProcess::nullDevice());
        endWithTheTest(_tray);
        _tray.start(QStringLiteral("trayer"),
                    {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                     QStringLiteral("right"), QStringLiteral("--widthtype"),
                     QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("32"),
                     QStringLiteral("--SetDockType"), QStringLiteral("true")});
        QVERIFY2(_tray.waitForStarted(30000), "trayer does not start");
        QVERIFY2(waitFor(
                     [&] {
                         return !_x.tool(QStringLiteral("xdotool"),
                                         {QStringLiteral("search"), QStringLiteral("--name"),
                                          QStringLiteral("^panel$")})
                                     .isEmpty();
                     },
                     30000),
                 "the tray did not appear");
        QTRY_VERIFY_WITH_TIMEOUT(!_x.stacking().isEmpty(), 10000);
        _windows = std::make_unique<WindowDriver>(_x, _x.stacking());

        const QString failure = startDevnetForSignIn(_devnet);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void cleanupTestCase() {
        if (_tray.state() != QProcess::NotRunning) {
            _tray.terminate();
            _tray.waitForFinished(10000);
        }
    }

    void menuSwitchesTheNodeAndQuits() {
        ClientLauncher launcher(_x.display());
        ClientLauncher::Client client = launcher.start({}, _devnet.clientEnvironment());
        const auto stop = stopWhenDone(client);
        const quint64 window = _windows->managedWindow(client, startLimitMs);
        QVERIFY2(window != 0, "the main window was not shown");
        const quint64 icon = waitForTrayIcon();
        QVERIFY2(icon != 0, "no icon in the tray");
        _windows->signIn(window);
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(nodeState(launcher), QStringLiteral("off"));

        chooseFromTrayMenu(icon, switchEntry);
        QTRY_COMPARE_WITH_TIMEOUT(nodeState(launcher), QStringLiteral("on"), stepLimitMs);
        chooseFromTrayMenu(icon, switchEntry);
        QTRY_COMPARE_WITH_TIMEOUT(nodeState(launcher), QStringLiteral("off"), stepLimitMs);

        chooseFromTrayMenu(icon, quitEntry);
        QVERIFY2(client.process->waitForFinished(30000), "Quit did not end the program");
        QCOMPARE(client.process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.process->exitCode(), 0);
        QVERIFY(ClientLauncher::output(client).contains(
            u"Window close detected, closing DB connection..."));
    }

    void minimizedWithoutTheTraySettingStartsIconic() {
        ClientLauncher launcher(_x.display());
        ClientLauncher::Client client =
            launcher.start({QStringLiteral("--minimized")}, _devnet.clientEnvironment());
        const auto stop = stopWhenDone(client);
        const quint64 window = _windows->managedWindow(client, startLimitMs);
        QVERIFY2(window != 0, "the main window was not shown");
        QTRY_VERIFY_WITH_TIMEOUT(_x.isIconic(window), 10000);
        QVERIFY(!ClientLauncher::traceLines(client.tracePath).contains(u"tray"));
        // Closed, the window ends the program as always.
        QVERIFY(_windows->closeWindow(window));
        QVERIFY2(client.process->waitForFinished(10000), "closing did not end the program");
        QCOMPARE(client.process->exitCode(), 0);
    }

    void closingTheWindowLeavesItInTheTray() {
        ClientLauncher launcher(_x.display());
        // The user keeps the client in the tray.
        const QString settingsFolder =
            launcher.environment().value(QStringLiteral("XDG_CONFIG_HOME")) +
            QStringLiteral("/norvanenetwork/norvanenetwork");
        QVERIFY(QDir().mkpath(settingsFolder));
        QFile settings(settingsFolder + QStringLiteral("/settings.ini"));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[window]\nkeepRunningInTray=true\n");
        settings.close();

        // Started as at sign-in: into the tray, no window.
        ClientLauncher::Client client =
            launcher.start({QStringLiteral("--minimized")}, _devnet.clientEnvironment());
        const auto stop = stopWhenDone(client);
        QVERIFY(!ClientLauncher::waitForTrace(
                     client.tracePath, [](const QString& line) { return line == u"tray"; },
                     startLimitMs)
                     .isEmpty());
        const quint64 icon = waitForTrayIcon();
        QVERIFY2(icon != 0, "no icon in the tray");
        QVERIFY(!ClientLauncher::traceLines(client.tracePath).contains(u"first-frame"));

        // "Open" shows the window.
        chooseFromTrayMenu(icon, openEntry);
        const quint64 window = _windows->managedWindow(client, startLimitMs);
        QVERIFY2(window != 0, "Open did not show the window");

        // Closed, it goes; the program stays and answers.
        QVERIFY(_windows->closeWindow(window));
        QTRY_VERIFY_WITH_TIMEOUT(!_x.windowInfo(window) || !_x.windowInfo(window)->viewable, 10000);
        QVERIFY(!client.process->waitForFinished(3000));
        QCOMPARE(nodeState(launcher), QStringLiteral("off"));
        QVERIFY(waitForTrayIcon() != 0);

        const CommandRun quit = run(launcher, {QStringLiteral("--quit")});
        QVERIFY2(quit.exitCode == 0, qPrintable(quit.err));
        QVERIFY(client.process->waitForFinished(10000));
        QCOMPARE(client.process->exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(HostTrayTest)
#include "host_tray_test.moc"
