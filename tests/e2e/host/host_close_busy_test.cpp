// Closing the main window of the real program ends it promptly, after the remote log sink's
// final flush, while something else still holds on: the X login window is open, or a
// hidden page scrapes a page that never finishes loading. The program runs against a
// local network of the test's own, driven as a user drives it (clicks and keys under
// Xvfb with openbox).
#include "client_command.h"
#include "client_launcher.h"
#include "devnet_process.h"
#include "host_devnet.h"
#include "wait_for.h"
#include "window_driver.h"
#include "x_session.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QTest>

using norvane::test::DevnetProcess;
using namespace Qt::StringLiterals;

namespace {

constexpr int startLimitMs = 240000;
constexpr int stepLimitMs = 60000;
constexpr int endLimitMs = 5000;

// Where "On" of the dashboard is in the 1280 × 720 main window.
constexpr QPoint onButton{643, 322};

// Whether the running client says it is scraping (--status).
bool scraping(const ClientLauncher& launcher) {
    const CommandRun status =
        runClientCommand(withoutDisplay(launcher.environment()), {u"--status"_s}, stepLimitMs);
    return QJsonDocument::fromJson(status.out.toUtf8()).object().value(u"scraping").toBool();
}

} // namespace

class HostCloseBusyTest : public QObject {
    Q_OBJECT

private:
    XSession _x;
    WindowDriver _windows{_x};
    DevnetProcess _devnet{wholeNodeDevnet()};

    // Starts the program against the devnet; its main window once the window manager
    // manages it.
    quint64 startProgram(ClientLauncher& launcher, ClientLauncher::Client& client) {
        client = launcher.start({}, _devnet.clientEnvironment());
        return _windows.managedWindow(client, startLimitMs);
    }

    // Closes the main window; the program must end in time after the sink's final flush, and
    // the sink must have reached the test's own log database.
    void closeAndExpectAPromptEnd(ClientLauncher::Client& client, quint64 window) {
        QString output;
        _windows.closeAndExpectAPromptEnd(client, window, endLimitMs, output);
        if (QTest::currentTestFailed()) {
            return;
        }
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
        const QString failure = startDevnetForSignIn(_devnet);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void closingWhileTheLoginWindowIsOpen() {
        ClientLauncher launcher(_x.display());
        ClientLauncher::Client client;
        const auto stop = stopWhenDone(client);
        const quint64 window = startProgram(launcher, client);
        QVERIFY2(window != 0, "the main window was not shown");
        _windows.openLoginWindow(window);
        QVERIFY(!QTest::currentTestFailed());

        closeAndExpectAPromptEnd(client, window);
    }

    void closingWhileAPageNeverFinishesLoading() {
        ClientLauncher launcher(_x.display());
        ClientLauncher::Client client;
        const auto stop = stopWhenDone(client);
        const quint64 window = startProgram(launcher, client);
        QVERIFY2(window != 0, "the main window was not shown");
        _windows.signIn(window);
        QVERIFY(!QTest::currentTestFailed());

        // The node on (both connections registered); its first task scraped and delivered.
        const qsizetype resultsBefore = gatewayState(_devnet)[u"results"].toArray().size();
        const bool on = waitFor(
            [&] {
                _windows.click(window, onButton);
                return waitFor([&] { return registeredConnections(_devnet) == 2; }, 10000);
            },
            stepLimitMs);
        QVERIFY2(on, "the node did not come on");
        QTRY_VERIFY_WITH_TIMEOUT(gatewayState(_devnet)[u"results"].toArray().size() > resultsBefore,
                                 180000);

        // A task whose page never finishes loading (X holds its answer back, as a page
        // of X is the only one on this machine a task may open); the window closes while
        // it is scraped.
        _devnet.fault(u"x"_s, {{u"mode"_s, u"slow"_s},
                               {u"delayMs"_s, 60000},
                               {u"scope"_s, u"pages"_s},
                               {u"count"_s, 1}});
        const QString profile = _devnet.url(u"x"_s, u"X API and pages"_s) + u"/norvane_dev"_s;
        const QJsonArray jobs = gatewayCommand(_devnet, {{u"action"_s, u"dispatch"_s},
                                                         {u"type"_s, u"TWITTER_PROFILE"_s},
                                                         {u"url"_s, profile}})[u"jobs"]
                                    .toArray();
        QCOMPARE(jobs.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(scraping(launcher), stepLimitMs);

        closeAndExpectAPromptEnd(client, window);
        // The node went off with the program.
        QTRY_COMPARE_WITH_TIMEOUT(registeredConnections(_devnet), 0, 10000);
    }
};

QTEST_GUILESS_MAIN(HostCloseBusyTest)
#include "host_close_busy_test.moc"
