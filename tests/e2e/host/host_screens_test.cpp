// Every action of the screens in the real program, under Xvfb with a window manager, on a
// local network of its own, in both layouts: the X login window (Escape, cancel, approve),
// each side-bar and menu entry, the CSV export and the diagnostics zip through the file
// dialog, the setup check, the error log, the settings switches across a restart, pages
// carried over when the window is widened or narrowed, and the logout confirmation.
// Controls are found by object name or text through the program's test probe and
// clicked and typed into with xdotool, as a person does.
#include "client_command.h"
#include "client_launcher.h"
#include "devnet_process.h"
#include "host_devnet.h"
#include "screen_probe_client.h"
#include "wait_for.h"
#include "window_driver.h"
#include "x_session.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>

using norvane::test::DevnetProcess;

namespace {

constexpr int startLimitMs = 240000;
constexpr int stepLimitMs = 60000;
constexpr int commandLimitMs = 150000;
const QSize wide(1280, 720);
const QSize narrow(700, 720);

// The error log as the client keeps it, with `count` records of a failure of the past.
void seedErrorLog(const QString& path, int count) {
    QJsonArray records;
    for (int i = 0; i < count; ++i) {
        records.append(
            QJsonObject{{QStringLiteral("message"), QStringLiteral("Earlier failure")},
                        {QStringLiteral("timestamp"), QStringLiteral("2026-01-02T03:04:05.000000")},
                        {QStringLiteral("trace"), QString()}});
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(records).toJson(QJsonDocument::Compact));
}

QJsonArray errorLog(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).array()
                                          : QJsonArray();
}

QStringList fileLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

class HostScreensTest : public QObject {
    Q_OBJECT

private:
    XSession _x;
    std::unique_ptr<WindowDriver> _windows;
    DevnetProcess _devnet{{QStringLiteral("x"), QStringLiteral("speedtest"), QStringLiteral("evm"),
                           QStringLiteral("replica"), QStringLiteral("gateway"),
                           QStringLiteral("faults")}};
    // One user for both runs: the second finds the first one's session and settings.
    std::unique_ptr<ClientLauncher> _launcher;
    std::unique_ptr<ScreenProbeClient> _probe;
    quint64 _window = 0;

    QString home() const { return _launcher->environment().value(QStringLiteral("HOME")); }
    QString documents() const { return home() + QStringLiteral("/Documents"); }
    QString errorLogPath() const { return documents() + QStringLiteral("/error_logs.json"); }

    std::optional<ScreenProbeClient::Item> waitVisible(const QString& name,
                                                       const QStringList& read = {}) const {
        std::optional<ScreenProbeClient::Item> item;
        waitFor(
            [&] {
                item = _probe->visible(name, read);
                return item.has_value();
            },
            stepLimitMs);
        return item;
    }

    bool isShown(const QString& name) const { return _probe->visible(name).has_value(); }

    bool waitGone(const QString& name) const {
        return waitFor([&] { return !isShown(name); }, stepLimitMs);
    }

    // Clicks the control once it is on the screen: where it has come to rest, scrolled into
    // the window with the mouse wheel where it lies beyond the window's edge.
    bool tap(const QString& name) const {
        std::optional<ScreenProbeClient::Item> item;
        const bool ready = waitFor(
            [&] {
                const auto before = waitVisible(name);
                if (!before) {
                    return false;
                }
                const int height = _x.windowInfo(before->window)->geometry.height();
                if (before->centre.y() < 0 || before->centre.y() >= height) {
                    const QPoint middle(_x.windowInfo(before->window)->geometry.width() / 2,
                                        height / 2);
                    _windows->click(before->window, middle, before->centre.y() < 0 ? 4 : 5);
                    return false;
                }
                QTest::qWait(300);
                item = _probe->visible(name);
                return item && item->centre == before->centre;
            },
            stepLimitMs);
        return ready && _windows->click(item->window, item->centre);
    }

    bool tapText(const QString& text) const {
        std::optional<ScreenProbeClient::Item> item;
        waitFor(
            [&] {
                item = _probe->visibleText(text);
                return item.has_value();
            },
            stepLimitMs);
        return item && _windows->click(item->window, item->centre);
    }

    QString textOf(const QString& name) const {
        const auto item = _probe->visible(name);
        return item ? item->text() : QString();
    }

    bool waitText(const QString& name, const QString& text) const {
        return waitFor([&] { return textOf(name) == text; }, stepLimitMs);
    }

    void keys(const QStringList& names) const {
        int exitCode = -1;
        _x.tool(
            QStringLiteral("xdotool"),
            QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100")} +
                names,
            &exitCode);
        QCOMPARE(exitCode, 0);
    }

    void resize(QSize size) const {
        _x.tool(QStringLiteral("xdotool"),
                {QStringLiteral("windowsize"), QString::number(_window),
                 QString::number(size.width()), QString::number(size.height())});
        QTRY_COMPARE_WITH_TIMEOUT(_x.windowInfo(_window)->geometry.size(), size, stepLimitMs);
    }

    // In the open file dialog, which opens on the documents folder: the file's name typed
    // in, then "Save".
    void saveThroughTheDialog(const QString& name) const {
        QVERIFY2(tap(QStringLiteral("fileNameTextField")), "the file dialog did not open");
        keys({QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")});
        int exitCode = -1;
        _x.tool(QStringLiteral("xdotool"),
                {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), name},
                &exitCode);
        QCOMPARE(exitCode, 0);
        // Return takes the name (the dialog's "Save" stays disabled until then).
        keys({QStringLiteral("Return")});
        QVERIFY(tapText(QStringLiteral("Save")));
        if (isShown(QStringLiteral("fileNameTextField"))) {
            _x.tool(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                               QStringLiteral("/tmp/screens-dialog.png")});
        }
        QVERIFY2(waitGone(QStringLiteral("fileNameTextField")), "the file dialog did not close");
    }

    QString nodeState() const {
        const CommandRun status = runClientCommand(withoutDisplay(_launcher->environment()),
                                                   {QStringLiteral("--status")}, commandLimitMs);
        if (status.exitCode != 0) {
            return u"--status failed: " + status.err;
        }
        return QJsonDocument::fromJson(status.out.toUtf8()).object().value(u"node").toString();
    }

    ClientLauncher::Client startClient() {
        ClientLauncher::Client client = _launcher->start({}, _devnet.clientEnvironment());
        _probe = std::make_unique<ScreenProbeClient>(client.probePath);
        _window = _windows->managedWindow(client, startLimitMs);
        return client;
    }

    void closeClient(ClientLauncher::Client& client) const {
        QVERIFY(_windows->closeWindow(_window));
        QVERIFY2(client.process->waitForFinished(60000), "closing did not end the program");
        QCOMPARE(client.process->exitCode(), 0);
    }

    // Exports the Activity rows to `name` in the documents folder, once the table shows a
    // task; the CSV holds its header and the tasks.
    void exportActivity(const QString& name) const {
        std::optional<ScreenProbeClient::Item> table;
        QVERIFY2(waitFor(
                     [&] {
                         table =
                             _probe->visible(QStringLiteral("table"), {QStringLiteral("count")});
                         return table && table->value(QStringLiteral("count")).toInt() > 0;
                     },
                     stepLimitMs),
                 "the Activity table shows no task");
        QVERIFY(tap(QStringLiteral("exportButton")));
        const QString path = documents() + u'/' + name;
        saveThroughTheDialog(name);
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY2(waitText(QStringLiteral("exportMessage"), u"Saved to " + path),
                 qPrintable(textOf(QStringLiteral("exportMessage"))));
        // The header and a line per task (tasks may arrive between the look and the export).
        const QStringList lines = fileLines(path);
        QVERIFY2(lines.size() >= 2, qPrintable(lines.join(u'\n')));
        QVERIFY(lines.constFirst().startsWith(u"received_at,"));
        for (const QString& line : lines.mid(1)) {
            QVERIFY2(line.contains(u",TWITTER_"), qPrintable(line));
        }
        qInfo("%lld tasks in the CSV, %d rows in the table", lines.size() - 1,
              _probe->visible(QStringLiteral("table"), {QStringLiteral("count")})
                  ->value(QStringLiteral("count"))
                  .toInt());
    }

    // A file that cannot be written (a folder that does not exist): the page and a notice
    // say where and why.
    void exportIntoAMissingFolder() const {
        QVERIFY(tap(QStringLiteral("exportButton")));
        saveThroughTheDialog(QStringLiteral("missing/activity.csv"));
        static const QRegularExpression failure(QStringLiteral(
            "^Cannot write (/.*/missing/activity\\.csv): .*No such file or directory$"));
        QRegularExpressionMatch match;
        QVERIFY2(waitFor(
                     [&] {
                         match = failure.match(textOf(QStringLiteral("exportMessage")));
                         return match.hasMatch();
                     },
                     stepLimitMs),
                 qPrintable(textOf(QStringLiteral("exportMessage"))));
        const QString message = match.captured(0);
        QVERIFY2(waitFor(
                     [&] {
                         const auto shown = _probe->withText(message);
                         return std::count_if(shown.cbegin(), shown.cend(),
                                              [](const auto& item) { return item.visible; }) >= 2;
                     },
                     stepLimitMs),
                 "no notice of the failed export");
        QVERIFY(!QFile::exists(match.captured(1)));
    }

    // "Back up this node…": the passphrase twice, its strength, the save dialog; the file is
    // a node profile readable by its owner alone.
    void backUpThisNode(const QString& name) const {
        const QString passphrase = QStringLiteral("four words make a passphrase");
        for (const QString& field :
             {QStringLiteral("backupPassphrase"), QStringLiteral("backupPassphraseAgain")}) {
            QVERIFY(tap(field));
            int exitCode = -1;
            _x.tool(QStringLiteral("xdotool"),
                    {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                     passphrase},
                    &exitCode);
            QCOMPARE(exitCode, 0);
        }
        QVERIFY2(waitText(QStringLiteral("backupStrength"), QStringLiteral("Strong")),
                 qPrintable(textOf(QStringLiteral("backupStrength"))));
        QVERIFY(tap(QStringLiteral("backupButton")));
        saveThroughTheDialog(name);
        QVERIFY(!QTest::currentTestFailed());
        const QString path = documents() + u'/' + name;
        QVERIFY2(waitText(QStringLiteral("backupMessage"),
                          u"Backed up to " + path + u". Keep the file and its passphrase apart."),
                 qPrintable(textOf(QStringLiteral("backupMessage"))));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.read(8), QByteArray("NORVNODE"));
        QVERIFY(!file.readAll().contains(passphrase.toUtf8()));
        QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
    }

    // "Check my setup" lists a line per check; "Save diagnostics…" writes the zip.
    void checkSetupAndSaveDiagnostics(const QString& name) const {
        QVERIFY(tap(QStringLiteral("checkSetupButton")));
        QVERIFY2(waitFor(
                     [&] {
                         const auto lines = _probe->find(QStringLiteral("doctorResult"));
                         return lines.size() >= 5 && lines.constFirst().visible;
                     },
                     commandLimitMs),
                 "the setup check showed no lines");
        QVERIFY(tap(QStringLiteral("saveDiagnosticsButton")));
        const QString path = documents() + u'/' + name;
        saveThroughTheDialog(name);
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY2(waitText(QStringLiteral("doctorMessage"), u"Diagnostics saved to " + path),
                 qPrintable(textOf(QStringLiteral("doctorMessage"))));
        QFile zip(path);
        QVERIFY(zip.open(QIODevice::ReadOnly));
        QCOMPARE(zip.read(2), QByteArray("PK"));
    }

    // The error log opened from `entry` lists the records and "Clear Logs" empties it.
    void openAndClearTheErrorLog(const QString& entry) const {
        QVERIFY(tap(entry));
        const auto list = waitVisible(QStringLiteral("errorLogList"), {QStringLiteral("count")});
        QVERIFY2(list, "the error log did not open");
        QTRY_VERIFY_WITH_TIMEOUT(
            _probe->visible(QStringLiteral("errorLogList"), {QStringLiteral("count")})
                    ->value(QStringLiteral("count"))
                    .toInt() >= 1,
            stepLimitMs);
        QVERIFY(tap(QStringLiteral("clearLogs")));
        QTRY_VERIFY_WITH_TIMEOUT(errorLog(errorLogPath()).isEmpty(), stepLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(_probe->visibleText(QStringLiteral("No logs found")), stepLimitMs);
        keys({QStringLiteral("Escape")});
        QVERIFY2(waitGone(QStringLiteral("errorLogList")), "Escape did not close the error log");
    }

    void checkLoginWindowPlacement(quint64 loginWindow) const {
        const auto login = _x.windowInfo(loginWindow);
        const auto main = _x.windowInfo(_window);
        QVERIFY(login && main);
        // A normal window: the window manager gave it a frame with a title bar.
        const QString extents =
            _x.tool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(loginWindow),
                                              QStringLiteral("_NET_FRAME_EXTENTS")});
        const QStringList sizes = extents.section(u'=', 1).split(u',');
        QVERIFY2(sizes.size() == 4 && sizes.at(2).trimmed().toInt() > 0, qPrintable(extents));
        // Centred on the main window (the frames may differ by their title bars).
        const QPoint offset = login->geometry.center() - main->geometry.center();
        QVERIFY2(qAbs(offset.x()) <= 8 && qAbs(offset.y()) <= 40,
                 qPrintable(
                     QStringLiteral("login window off by %1, %2").arg(offset.x()).arg(offset.y())));
        QVERIFY(QRect(0, 0, 2560, 1600).contains(login->geometry));
    }

    // "Connect with X" until the login window is on the screen.
    quint64 openLoginWindow() const {
        quint64 loginWindow = 0;
        waitFor(
            [&] {
                if (isShown(QStringLiteral("connectButton"))) {
                    tap(QStringLiteral("connectButton"));
                }
                waitFor([&] { return _windows->otherWindow(_window) != 0; }, 5000);
                loginWindow = _windows->otherWindow(_window);
                return loginWindow != 0;
            },
            stepLimitMs);
        return loginWindow;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(_x.start(true).isEmpty(), "Xvfb with openbox does not start");
        _windows = std::make_unique<WindowDriver>(_x);
        const QString failure = startDevnetForSignIn(_devnet);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        _launcher = std::make_unique<ClientLauncher>(_x.display());
    }

    void wideLayout() {
        seedErrorLog(errorLogPath(), 1);
        ClientLauncher::Client client = startClient();
        const auto stop = stopWhenDone(client);
        QVERIFY2(_window != 0, "the main window was not shown");

        // The X login window: a normal window over the main one; Escape closes it.
        QVERIFY(tap(QStringLiteral("startButton")));
        quint64 loginWindow = openLoginWindow();
        QVERIFY2(loginWindow != 0, "the X login window did not open");
        checkLoginWindowPlacement(loginWindow);
        _x.tool(QStringLiteral("wmctrl"),
                {QStringLiteral("-i"), QStringLiteral("-a"), QString::number(loginWindow)});
        QTRY_COMPARE_WITH_TIMEOUT(_x.activeWindow(), loginWindow, stepLimitMs);
        keys({QStringLiteral("Escape")});
        QTRY_COMPARE_WITH_TIMEOUT(_windows->otherWindow(_window), quint64(0), stepLimitMs);
        QVERIFY(isShown(QStringLiteral("connectButton")));

        // Cancelled on X's page: back on the X link page with a notice, nothing logged.
        QVERIFY(openLoginWindow() != 0);
        _windows->cancelOnX(_window);
        QVERIFY(!QTest::currentTestFailed());
        QTRY_VERIFY_WITH_TIMEOUT(
            _probe->visibleText(QStringLiteral("X authorization was cancelled")), stepLimitMs);
        QVERIFY(isShown(QStringLiteral("connectButton")));
        QCOMPARE(errorLog(errorLogPath()).size(), 1);

        // Approved: the home screen.
        QVERIFY(openLoginWindow() != 0);
        _windows->authoriseOnX(_window);
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY2(waitVisible(QStringLiteral("menu1")), "no home screen after the X link");

        // Each side-bar entry shows its page; the account's name opens the profile.
        const QList<std::tuple<int, QString, QString>> entries{
            {2, QStringLiteral("Reward History"), QStringLiteral("rewardHistoryPage")},
            {3, QStringLiteral("Activity"), QStringLiteral("exportButton")},
            {4, QStringLiteral("Settings"), QStringLiteral("resumeNodeSwitch")},
            {5, QStringLiteral("Profile"), QStringLiteral("setupCheck")},
            {1, QStringLiteral("Dashboard"), QStringLiteral("balanceRow")},
        };
        for (const auto& [id, title, marker] : entries) {
            QVERIFY(tap(u"menu" + QString::number(id)));
            QVERIFY2(waitText(QStringLiteral("headerTitle"), title), qPrintable(title));
            QVERIFY2(waitVisible(marker), qPrintable(marker));
        }
        QVERIFY(tap(QStringLiteral("accountButton")));
        QVERIFY(waitText(QStringLiteral("headerTitle"), QStringLiteral("Profile")));

        // The node on: the network sends a task, which the Activity page lists.
        QVERIFY(tap(QStringLiteral("menu1")));
        QVERIFY(tap(QStringLiteral("onButton")));
        QTRY_COMPARE_WITH_TIMEOUT(nodeState(), QStringLiteral("on"), stepLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(registeredConnections(_devnet), 2, stepLimitMs);
        QCOMPARE(gatewayCommand(_devnet, {{QStringLiteral("action"), QStringLiteral("dispatch")}})
                     .value(u"jobs")
                     .toArray()
                     .size(),
                 1);
        QVERIFY(tap(QStringLiteral("menu3")));
        exportActivity(QStringLiteral("activity-wide.csv"));
        QVERIFY(!QTest::currentTestFailed());
        exportIntoAMissingFolder();
        QVERIFY(!QTest::currentTestFailed());

        // The settings, changed here, are kept for the next run.
        QVERIFY(tap(QStringLiteral("menu4")));
        QVERIFY(waitVisible(QStringLiteral("resumeNodeSwitch"))->checked());
        QVERIFY(tap(QStringLiteral("resumeNodeSwitch")));
        QTRY_VERIFY_WITH_TIMEOUT(!_probe->visible(QStringLiteral("resumeNodeSwitch"))->checked(),
                                 stepLimitMs);
        QVERIFY(!waitVisible(QStringLiteral("startAtLoginSwitch"))->checked());
        QVERIFY(tap(QStringLiteral("startAtLoginSwitch")));
        QTRY_VERIFY_WITH_TIMEOUT(
            QFile::exists(_launcher->environment().value(QStringLiteral("XDG_CONFIG_HOME")) +
                          QStringLiteral("/autostart/norvanenetwork.desktop")),
            stepLimitMs);
        backUpThisNode(QStringLiteral("node.norvane-node"));
        QVERIFY(!QTest::currentTestFailed());

        // The profile page: setup check, diagnostics, error log.
        QVERIFY(tap(QStringLiteral("menu5")));
        checkSetupAndSaveDiagnostics(QStringLiteral("diagnostics-wide.zip"));
        QVERIFY(!QTest::currentTestFailed());
        openAndClearTheErrorLog(QStringLiteral("errorLogButton"));
        QVERIFY(!QTest::currentTestFailed());

        // Narrowed with Activity open, the narrow form opens its Activity page, whose close
        // button works; widened with the profile page open, the side bar shows Profile.
        QVERIFY(tap(QStringLiteral("menu3")));
        resize(narrow);
        QVERIFY2(waitVisible(QStringLiteral("activityPage")), "Activity not carried over");
        QVERIFY(tap(QStringLiteral("closeButton")));
        QVERIFY(waitGone(QStringLiteral("activityPage")));
        QVERIFY(tap(QStringLiteral("avatar")));
        QVERIFY(waitVisible(QStringLiteral("profilePage")));
        resize(wide);
        QVERIFY2(waitText(QStringLiteral("headerTitle"), QStringLiteral("Profile")),
                 "Profile not carried over");
        QVERIFY(waitGone(QStringLiteral("profilePage")));
        QVERIFY(isShown(QStringLiteral("setupCheck")));

        // "Logout" while the node is on asks first; Cancel keeps everything.
        QVERIFY(tap(QStringLiteral("logout")));
        QVERIFY(tap(QStringLiteral("cancelLogoutButton")));
        QVERIFY(waitGone(QStringLiteral("logoutConfirmation")));
        QVERIFY(tap(QStringLiteral("logout")));
        QVERIFY(waitVisible(QStringLiteral("logoutConfirmation")));
        keys({QStringLiteral("Escape")});
        QVERIFY2(waitGone(QStringLiteral("logoutConfirmation")), "Escape did not close it");
        QVERIFY(isShown(QStringLiteral("menu1")));
        QCOMPARE(nodeState(), QStringLiteral("on"));

        closeClient(client);
    }

    void narrowLayoutAfterRestart() {
        seedErrorLog(errorLogPath(), 2);
        ClientLauncher::Client client = startClient();
        const auto stop = stopWhenDone(client);
        QVERIFY2(_window != 0, "the main window was not shown");
        QVERIFY2(waitVisible(QStringLiteral("menu1")), "the session was not restored");
        // "Switch the node on again after a restart" was turned off: the node stays off.
        QCOMPARE(nodeState(), QStringLiteral("off"));
        resize(narrow);

        // The profile page holds the settings as they were left.
        QVERIFY(tap(QStringLiteral("avatar")));
        QVERIFY(waitVisible(QStringLiteral("profilePage")));
        QVERIFY(!waitVisible(QStringLiteral("resumeNodeSwitch"))->checked());
        QVERIFY(waitVisible(QStringLiteral("startAtLoginSwitch"))->checked());
        checkSetupAndSaveDiagnostics(QStringLiteral("diagnostics-narrow.zip"));
        QVERIFY(!QTest::currentTestFailed());
        openAndClearTheErrorLog(QStringLiteral("errorLogItem"));
        QVERIFY(!QTest::currentTestFailed());

        // The menu's pages, each closed with its close button.
        QVERIFY(tap(QStringLiteral("dashboardItem")));
        QVERIFY(waitVisible(QStringLiteral("mobileDashboard")));
        QVERIFY(tap(QStringLiteral("closeButton")));
        QVERIFY(waitGone(QStringLiteral("mobileDashboard")));
        QVERIFY(tap(QStringLiteral("activityItem")));
        QVERIFY(waitVisible(QStringLiteral("activityPage")));
        exportActivity(QStringLiteral("activity-narrow.csv"));
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(tap(QStringLiteral("closeButton")));
        QVERIFY(waitGone(QStringLiteral("activityPage")));
        QVERIFY(tap(QStringLiteral("closeButton")));
        QVERIFY(waitGone(QStringLiteral("profilePage")));

        // The node on from the narrow home; "Logout" asks, Cancel keeps, "Log out" signs out.
        QVERIFY(tap(QStringLiteral("onButton")));
        QTRY_COMPARE_WITH_TIMEOUT(nodeState(), QStringLiteral("on"), stepLimitMs);
        QVERIFY(tap(QStringLiteral("avatar")));
        QVERIFY(tap(QStringLiteral("logoutItem")));
        QVERIFY(tap(QStringLiteral("cancelLogoutButton")));
        QVERIFY(waitGone(QStringLiteral("logoutConfirmation")));
        QCOMPARE(nodeState(), QStringLiteral("on"));
        QVERIFY(tap(QStringLiteral("logoutItem")));
        QVERIFY(tap(QStringLiteral("confirmLogoutButton")));
        QVERIFY2(waitVisible(QStringLiteral("startButton")), "no sign-in page after the logout");
        QTRY_COMPARE_WITH_TIMEOUT(nodeState(), QStringLiteral("off"), stepLimitMs);

        closeClient(client);
    }
};

QTEST_GUILESS_MAIN(HostScreensTest)
#include "host_screens_test.moc"
