// `norvanenetwork --doctor` while the real client runs: a user who has just signed in to X
// in the client's window is told so, as the running client's web engine holds the session
// cookie, although its cookie database on disk lags (here: is gone altogether). Once the
// client has ended, the check reads the database and says so.
#include "client_command.h"
#include "client_launcher.h"
#include "devnet_process.h"
#include "host_devnet.h"
#include "window_driver.h"
#include "x_session.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using norvane::test::DevnetProcess;

namespace {

constexpr int startLimitMs = 240000;
constexpr int stepLimitMs = 60000;
constexpr int commandLimitMs = 150000;

const QString fromDisk = QStringLiteral("read from the cookie database on disk");

} // namespace

class HostDoctorSessionTest : public QObject {
    Q_OBJECT

private:
    XSession _x;
    WindowDriver _windows{_x};
    DevnetProcess _devnet{wholeNodeDevnet()};
    std::unique_ptr<ClientLauncher> _user;

    CommandRun runAs(const ClientLauncher& user, const QStringList& arguments) const {
        return runClientCommand(withoutDisplay(user.environment(), _devnet.clientEnvironment()),
                                arguments, commandLimitMs);
    }
    CommandRun run(const QStringList& arguments) const { return runAs(*_user, arguments); }

    // The doctor's X session line.
    QString xSessionLineOf(const ClientLauncher& user) const {
        const CommandRun doctor = runAs(user, {QStringLiteral("--doctor")});
        for (const QString& line : doctor.out.split(u'\n')) {
            if (line.contains(u"X session:")) {
                return line;
            }
        }
        return doctor.out + doctor.err;
    }
    QString xSessionLine() const { return xSessionLineOf(*_user); }

private Q_SLOTS:
    void initTestCase() {
        const QString error = _x.start(true);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString failure = startDevnetForSignIn(_devnet);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        _user = std::make_unique<ClientLauncher>(_x.display());
    }

    void theRunningClientIsAskedAndWithoutItTheDiskIsRead() {
        ClientLauncher::Client client = _user->start({}, _devnet.clientEnvironment());
        const auto stop = stopWhenDone(client);
        const quint64 window = _windows.managedWindow(client, startLimitMs);
        QVERIFY2(window != 0, "the main window was not shown");
        _windows.signIn(window);
        QVERIFY(!QTest::currentTestFailed());
        QTRY_VERIFY_WITH_TIMEOUT(
            QJsonDocument::fromJson(run({QStringLiteral("--status")}).out.toUtf8())
                .object()
                .value(u"signedIn")
                .toBool(),
            stepLimitMs);

        // The engine writes its database when it sees fit; without it on disk at all, only
        // the running client knows of the sign-in.
        const QString cookies = _user->environment().value(QStringLiteral("XDG_DATA_HOME")) +
                                QStringLiteral("/norvanenetwork/norvanenetwork/webview2_userdata/"
                                               "Cookies");
        QFile::remove(cookies);
        QVERIFY(!QFile::exists(cookies));
        const QString asked = xSessionLine();
        qInfo("while the client runs: %s", qPrintable(asked));
        QVERIFY2(asked.startsWith(u"PASS"), qPrintable(asked));
        QVERIFY2(!asked.contains(fromDisk), qPrintable(asked));

        const CommandRun quit = run({QStringLiteral("--quit")});
        QVERIFY2(quit.exitCode == 0, qPrintable(quit.err));
        QVERIFY(client.process->waitForFinished(30000));
        const QString read = xSessionLine();
        qInfo("once it has ended: %s", qPrintable(read));
        QVERIFY2(read.contains(fromDisk), qPrintable(read));
    }

    // Started again, the client knows the sign-in from the database alone once its browser
    // profile is open: its cookie store reports none of the cookies it loads from there.
    void aClientStartedAgainKnowsTheSignInFromBefore() {
        ClientLauncher user(_x.display());
        const auto status = [&] {
            return QJsonDocument::fromJson(runAs(user, {QStringLiteral("--status")}).out.toUtf8())
                .object();
        };
        {
            ClientLauncher::Client client = user.start({}, _devnet.clientEnvironment());
            const auto stop = stopWhenDone(client);
            const quint64 window = _windows.managedWindow(client, startLimitMs);
            QVERIFY2(window != 0, "the main window was not shown");
            _windows.signIn(window);
            QVERIFY(!QTest::currentTestFailed());
            QTRY_VERIFY_WITH_TIMEOUT(status().value(u"signedIn").toBool(), stepLimitMs);
            QCOMPARE(runAs(user, {QStringLiteral("--quit")}).exitCode, 0);
            QVERIFY(client.process->waitForFinished(30000));
        }
        ClientLauncher::Client client = user.start({}, _devnet.clientEnvironment());
        const auto stop = stopWhenDone(client);
        QVERIFY2(_windows.managedWindow(client, startLimitMs) != 0,
                 "the main window was not shown");
        QTRY_VERIFY_WITH_TIMEOUT(status().value(u"signedIn").toBool(), stepLimitMs);
        // A task opens the browser profile.
        QCOMPARE(runAs(user, {QStringLiteral("--node"), QStringLiteral("on")}).exitCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!status().value(u"lastTask").isNull(), 180000);
        const QString asked = xSessionLineOf(user);
        qInfo("after a restart: %s", qPrintable(asked));
        QVERIFY2(asked.startsWith(u"PASS"), qPrintable(asked));
        QVERIFY2(!asked.contains(fromDisk), qPrintable(asked));
        QCOMPARE(runAs(user, {QStringLiteral("--quit")}).exitCode, 0);
        QVERIFY(client.process->waitForFinished(30000));
    }
};

QTEST_GUILESS_MAIN(HostDoctorSessionTest)
#include "host_doctor_session_test.moc"
