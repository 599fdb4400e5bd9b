// Closing the main window of the real program ends it promptly, after the remote log sink's
// final flush, while something else still holds on: the X login window is open, or a
// hidden page scrapes a page that never finishes loading. The program runs against a
// local network of the test's own, driven as a user drives it (clicks and keys under
// Xvfb with openbox).
#include "client_launcher.h"
#include "devnet_process.h"
#include "x_session.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <functional>

using norvane::test::DevnetProcess;
using namespace Qt::StringLiterals;

namespace {

constexpr int startLimitMs = 240000;
constexpr int stepLimitMs = 60000;
constexpr int endLimitMs = 5000;

// Where the buttons are in the 1280 × 720 main window: "Start" of the sign-in page and
// "Connect with X" of the next one share a place; "On" of the dashboard.
constexpr QPoint startButton{640, 646};
constexpr QPoint connectButton{640, 646};
constexpr QPoint onButton{643, 322};
// The account's name field of X's authorisation page, in the 1280 × 720 login window.
constexpr QPoint accountNameField{640, 276};

// Accepts connections and never answers: a page that never finishes loading. Counts the
// requests it has seen.
class SilentPageServer : public QObject {
public:
    SilentPageServer() {
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    if (socket->readAll().startsWith("GET ")) {
                        ++_requests;
                    }
                });
            }
        });
        _server.listen(QHostAddress::LocalHost);
    }

    QString url() const {
        return QStringLiteral("http://127.0.0.1:%1/never-loads").arg(_server.serverPort());
    }
    int requests() const { return _requests; }

private:
    QTcpServer _server;
    int _requests = 0;
};

// Polls `done` (events handled in between) until it holds or `timeoutMs` passed.
bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QTest::qWait(200);
    }
    return true;
}

} // namespace

class HostCloseBusyTest : public QObject {
    Q_OBJECT

private:
    XSession _x;
    DevnetProcess _devnet{{QStringLiteral("x"), QStringLiteral("speedtest"), QStringLiteral("evm"),
                           QStringLiteral("postgres"), QStringLiteral("replica"),
                           QStringLiteral("gateway"), QStringLiteral("faults")}};

    QJsonObject gateway(const QJsonObject& command) const {
        return QJsonDocument::fromJson(_devnet.fault(QStringLiteral("gateway"), command)).object();
    }

    QJsonObject gatewayState() const { return gateway({{u"action"_qs, u"list"_qs}}); }

    int registeredConnections() const {
        int count = 0;
        for (const QJsonValue& connection : gatewayState()[u"connections"].toArray()) {
            count += connection[u"registered"].toBool() ? 1 : 0;
        }
        return count;
    }

    bool click(quint64 window, QPoint at) const {
        int exitCode = -1;
        _x.tool(QStringLiteral("xdotool"),
                {QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window),
                 QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                 QStringLiteral("1")},
                &exitCode);
        return exitCode == 0;
    }

    bool isOnTop(quint64 window) const {
        const QList<quint64> stacking = _x.stacking();
        return !stacking.isEmpty() && stacking.constLast() == window;
    }

    // Only the main window is managed, and stays so for a while: a web view's window is
    // hidden and shown again while it is set up.
    bool isAloneForGood(quint64 mainWindow) const {
        const QDeadlineTimer settled(2000);
        while (!settled.hasExpired()) {
            if (otherWindow(mainWindow) != 0) {
                return false;
            }
            QTest::qWait(200);
        }
        return true;
    }

    // A managed window of the program other than its main window, or 0.
    quint64 otherWindow(quint64 mainWindow) const {
        for (const quint64 window : _x.stacking()) {
            if (window != mainWindow) {
                return window;
            }
        }
        return 0;
    }

    // Starts the program against the devnet and waits until the window manager manages its
    // main window.
    void startProgram(ClientLauncher& launcher, ClientLauncher::Client& client, quint64& window) {
        client = launcher.start({}, _devnet.clientEnvironment());
        const QString shown = ClientLauncher::waitForTrace(
            client.tracePath, [](const QString& line) { return line.startsWith(u"shown "); },
            startLimitMs);
        QVERIFY2(!shown.isEmpty(), "the main window was not shown");
        window = ClientLauncher::windowId(client.tracePath);
        QVERIFY(window != 0);
        QTRY_VERIFY_WITH_TIMEOUT(_x.stacking().contains(window), 30000);
    }

    // Signs in with the device identity and asks to link X, until the X login window is on
    // the screen.
    void openLoginWindow(quint64 window, quint64& loginWindow) {
        QVERIFY(click(window, startButton));
        // The next page comes once the sign-in is done; the button is clicked until the
        // login window appears, and never while anything covers the main window.
        const bool opened = waitFor(
            [&] {
                if (isOnTop(window)) {
                    click(window, connectButton);
                }
                waitFor([&] { return otherWindow(window) != 0; }, 5000);
                loginWindow = otherWindow(window);
                return loginWindow != 0;
            },
            stepLimitMs);
        QVERIFY2(opened, "the X login window did not open");
    }

    // Authorises the application on X's page in the login window: Return in the account's
    // name field (filled in) submits the form with its first button, "Authorize app". The
    // login window closes with X's answer.
    void authoriseOnX(quint64 mainWindow) {
        const bool closed = waitFor(
            [&] {
                const quint64 loginWindow = otherWindow(mainWindow);
                if (loginWindow != 0) {
                    _x.tool(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-a"),
                                                       QString::number(loginWindow)});
                    if (_x.activeWindow() == loginWindow && click(loginWindow, accountNameField)) {
                        _x.tool(QStringLiteral("xdotool"),
                                {QStringLiteral("key"), QStringLiteral("Return")});
                    }
                }
                return waitFor([&] { return isAloneForGood(mainWindow); }, 10000);
            },
            stepLimitMs);
        QVERIFY2(closed, "the X login window did not close after the authorisation");
    }

    // Ends the program as the test ends, showing its output when the test failed.
    static auto endWhenDone(ClientLauncher::Client& client) {
        return qScopeGuard([&client] {
            if (client.process) {
                client.process->kill();
                client.process->waitForFinished(30000);
                if (QTest::currentTestFailed()) {
                    showOutput(client);
                }
            }
        });
    }

    // The program's output, a line at a time (a failure's message is cut short).
    static void showOutput(const ClientLauncher::Client& client) {
        for (const QString& line : ClientLauncher::output(client).split(u'\n')) {
            qInfo("%s", qPrintable(line));
        }
    }

    // Closes the main window through the window manager; the program must end in time,
    // with exit code 0, the sink flushed after the close was seen.
    void closeAndExpectAPromptEnd(ClientLauncher::Client& client, quint64 window) {
        int exitCode = -1;
        _x.tool(QStringLiteral("wmctrl"),
                {QStringLiteral("-i"), QStringLiteral("-c"), QString::number(window)}, &exitCode);
        QCOMPARE(exitCode, 0);
        QElapsedTimer timer;
        timer.start();
        const bool ended = client.process->waitForFinished(endLimitMs);
        qInfo("ended after %lld ms", timer.elapsed());
        const QString output = ClientLauncher::output(client);
        QVERIFY2(ended, "the program did not end in time");
        QCOMPARE(client.process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.process->exitCode(), 0);
        const qsizetype closing = output.indexOf(u"🔴 Window close detected");
        const qsizetype flushed = output.indexOf(u"🔌 Disconnected from PostgreSQL");
        QVERIFY2(closing >= 0 && flushed > closing, "no final flush after the close");
        // The sink reaches the test's own log database, if it has anything to send.
        QVERIFY(!output.contains(u"❌ Failed to connect to PostgreSQL"));
        QVERIFY(!output.contains(u"❌ Failed to flush logs"));
        for (const QString& line : output.split(u'\n')) {
            if (line.contains(u"PostgreSQL") || line.contains(u"📦")) {
                qInfo("%s", qPrintable(line));
            }
        }
    }

private Q_SLOTS:
    void initTestCase() {
        const QString error = _x.start(true);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The log database takes a fixed port: one the system has just handed out.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        _devnet.setSetting(QStringLiteral("DEVNET_POSTGRES_PORT"), QString::number(port));
        // A new device identity gets its account on first sight; after the first task
        // the network sends only what the test dispatches.
        _devnet.setSetting(QStringLiteral("DEVNET_OPEN_ACCOUNTS"), QStringLiteral("1"));
        _devnet.setSetting(QStringLiteral("DEVNET_TASK_INTERVAL_MS"), QStringLiteral("600000"));
        const QString failure = _devnet.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void closingWhileTheLoginWindowIsOpen() {
        ClientLauncher launcher(_x.display());
        ClientLauncher::Client client;
        const auto stop = endWhenDone(client);
        quint64 window = 0;
        startProgram(launcher, client, window);
        QVERIFY(!QTest::currentTestFailed());
        quint64 loginWindow = 0;
        openLoginWindow(window, loginWindow);
        QVERIFY(!QTest::currentTestFailed());

        closeAndExpectAPromptEnd(client, window);
    }

    void closingWhileAPageNeverFinishesLoading() {
        SilentPageServer page;
        ClientLauncher launcher(_x.display());
        ClientLauncher::Client client;
        const auto stop = endWhenDone(client);
        quint64 window = 0;
        startProgram(launcher, client, window);
        QVERIFY(!QTest::currentTestFailed());
        quint64 loginWindow = 0;
        openLoginWindow(window, loginWindow);
        QVERIFY(!QTest::currentTestFailed());
        authoriseOnX(window);
        QVERIFY(!QTest::currentTestFailed());

        // The node on (both connections registered); its first task scraped and delivered.
        const qsizetype resultsBefore = gatewayState()[u"results"].toArray().size();
        const bool on = waitFor(
            [&] {
                click(window, onButton);
                return waitFor([&] { return registeredConnections() == 2; }, 10000);
            },
            stepLimitMs);
        QVERIFY2(on, "the node did not come on");
        QTRY_VERIFY_WITH_TIMEOUT(gatewayState()[u"results"].toArray().size() > resultsBefore,
                                 180000);

        // A task whose page never finishes loading; the window closes while it is scraped.
        const QJsonArray jobs = gateway({{u"action"_qs, u"dispatch"_qs},
                                         {u"type"_qs, u"TWITTER_PROFILE"_qs},
                                         {u"url"_qs, page.url()}})[u"jobs"]
                                    .toArray();
        QCOMPARE(jobs.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(page.requests() > 0, stepLimitMs);

        closeAndExpectAPromptEnd(client, window);
        // The node went off with the program.
        QTRY_COMPARE_WITH_TIMEOUT(registeredConnections(), 0, 10000);
    }
};

QTEST_GUILESS_MAIN(HostCloseBusyTest)
#include "host_close_busy_test.moc"
