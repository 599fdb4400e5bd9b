// The real program driven from the command line under Xvfb: --version and --help answer
// without starting anything, wrong arguments are refused, and --status, --node and --quit
// reach the running client (or say that none runs).
#include "client_command.h"
#include "client_launcher.h"
#include "x_session.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// 240000 ms is four minutes. The wait polls the trace and returns once the window is shown, so
// only a failing start takes this long.
constexpr int startLimitMs = 240000;
constexpr int commandLimitMs = 150000;

} // namespace

// The tests share one client and depend on their order, which for Qt Test is the order of
// declaration. Everything before statusOfTheRunningClient needs no client to be running; that test
// starts `_running`, nodeOnIsRefusedWhileNotSignedIn uses it, and
// quitEndsTheClientAsClosingItsWindowDoes ends it. A new test that needs no client belongs before
// the start.
class HostControlTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        const QString error = _x.start(true);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Built here and not as a plain member, since the constructor takes the display of the X
        // session started just above.
        _launcher = std::make_unique<ClientLauncher>(_x.display());
        QVERIFY(_launcher->isValid());
    }

    // Has work to do only when the client was started and the quit test did not get as far as
    // clearing `_running`.
    void cleanupTestCase() {
        if (_running.process) {
            _running.process->kill();
            _running.process->waitForFinished(30000);
        }
    }

    void versionAndHelpStartNothing() {
        // Without a display a started client could not even open its window.
        const CommandRun version = run({QStringLiteral("--version")});
        QCOMPARE(version.exitCode, 0);
        QVERIFY2(version.out.startsWith(u"norvanenetwork "), qPrintable(version.out));
        // Exactly one line: a single newline, and trailing text after it would not be noticed
        // here.
        QCOMPARE(version.out.count(u'\n'), 1);
        QVERIFY(version.err.isEmpty());

        const CommandRun help = run({QStringLiteral("--help")});
        QCOMPARE(help.exitCode, 0);
        for (const char* option :
             {"--help", "--version", "--status", "--node <on|off>", "--quit"}) {
            // The option itself is the failure message, so a failing run names the one the help
            // lacks.
            QVERIFY2(help.out.contains(QLatin1String(option)), option);
        }
        QVERIFY(help.err.isEmpty());
        // No claim on the single instance either.
        QVERIFY(!QFile::exists(lockFile()));
    }

    void wrongArgumentsAreRefusedWithOneLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--frobnicate")};
        QTest::newRow("bad node state")
            << QStringList{QStringLiteral("--node"), QStringLiteral("sideways")};
        QTest::newRow("two commands")
            << QStringList{QStringLiteral("--status"), QStringLiteral("--quit")};
    }

    void wrongArgumentsAreRefusedWithOneLine() {
        QFETCH(QStringList, arguments);
        const CommandRun refused = run(arguments);
        // The exit codes tell the failures apart: 2 for refused arguments, 3 when no client runs,
        // 1 when the running client turns the request down.
        QCOMPARE(refused.exitCode, 2);
        QVERIFY(refused.out.isEmpty());
        QVERIFY2(refused.err.startsWith(u"norvanenetwork: "), qPrintable(refused.err));
        QCOMPARE(refused.err.count(u'\n'), 1);
    }

    void commandsWithoutARunningClientSaySo_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("status") << QStringList{QStringLiteral("--status")};
        QTest::newRow("node on") << QStringList{QStringLiteral("--node"), QStringLiteral("on")};
        QTest::newRow("quit") << QStringList{QStringLiteral("--quit")};
    }

    void commandsWithoutARunningClientSaySo() {
        QFETCH(QStringList, arguments);
        const CommandRun nothing = run(arguments);
        QCOMPARE(nothing.exitCode, 3);
        QVERIFY(nothing.out.isEmpty());
        QCOMPARE(nothing.err,
                 QStringLiteral("norvanenetwork: no client is running for this user\n"));
    }

    void statusOfTheRunningClient() {
        _running = _launcher->start({});
        // The command must not be sent before the client is up, or it could get the "no client"
        // answer instead.
        QVERIFY2(!ClientLauncher::waitUntilShown(_running.tracePath, startLimitMs).isEmpty(),
                 qPrintable(ClientLauncher::output(_running)));

        const CommandRun status = run({QStringLiteral("--status")});
        QVERIFY2(status.exitCode == 0, qPrintable(status.err));
        QCOMPARE(status.out.count(u'\n'), 1);
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(status.out.toUtf8(), &error);
        QVERIFY2(document.isObject(), qPrintable(error.errorString()));
        const QJsonObject object = document.object();
        QStringList keys = object.keys();
        keys.sort();
        // The whole key set is compared, so a key added to the status or dropped from it fails
        // here until this alphabetical list is changed too.
        QCOMPARE(keys, QStringLiteral("balance lastError lastTask node owedMints principal "
                                      "retryInSeconds scraping signedIn statusLine todaysEarnings "
                                      "updatePending updateVersion uptimeSeconds version")
                           .split(u' '));
        QCOMPARE(object.value(u"updatePending"), QJsonValue(false));
        // A fresh user: nobody signed in, the node off, nothing known of an account.
        QCOMPARE(object.value(u"signedIn"), QJsonValue(false));
        // A missing key would give an undefined value, for which isNull() is false, so these
        // checks also require the key to be present.
        QVERIFY(object.value(u"principal").isNull());
        QCOMPARE(object.value(u"owedMints"), QJsonValue(0));
        QCOMPARE(object.value(u"node"), QJsonValue(QStringLiteral("off")));
        QCOMPARE(object.value(u"scraping"), QJsonValue(false));
        QVERIFY(object.value(u"balance").isNull());
        QVERIFY(object.value(u"todaysEarnings").isNull());
        QVERIFY(object.value(u"lastTask").isNull());
        QVERIFY(object.value(u"retryInSeconds").isNull() && object.value(u"lastError").isNull());
        QCOMPARE(object.value(u"statusLine"), QJsonValue(QStringLiteral("The node is off")));
        QVERIFY(object.value(u"uptimeSeconds").isDouble());
        QVERIFY(object.value(u"uptimeSeconds").toDouble() >= 0);
        const QString version = run({QStringLiteral("--version")}).out.trimmed();
        QCOMPARE(u"norvanenetwork " + object.value(u"version").toString(), version);
    }

    void nodeOnIsRefusedWhileNotSignedIn() {
        // If the start failed in the earlier test, this fails here with a clear condition instead
        // of running commands against no client.
        QVERIFY(_running.process && _running.process->state() == QProcess::Running);
        const CommandRun on = run({QStringLiteral("--node"), QStringLiteral("on")});
        QCOMPARE(on.exitCode, 1);
        QVERIFY(on.out.isEmpty());
        QVERIFY2(on.err.startsWith(u"norvanenetwork: Not signed in"), qPrintable(on.err));
        // Off it is already.
        const CommandRun off = run({QStringLiteral("--node=off")});
        // Asking for the state the node is already in succeeds, and the option is taken with `=`
        // as well as with a separate word.
        QVERIFY2(off.exitCode == 0, qPrintable(off.err));
        QCOMPARE(off.out, QStringLiteral("The node is off.\n"));
    }

    void quitEndsTheClientAsClosingItsWindowDoes() {
        QVERIFY(_running.process && _running.process->state() == QProcess::Running);
        // Read before the quit, as QProcess gives 0 once it has seen the process end.
        const qint64 pid = _running.process->processId();
        const CommandRun quit = run({QStringLiteral("--quit")});
        QVERIFY2(quit.exitCode == 0, qPrintable(quit.err));
        // Gone by the time --quit returned: only reaping by its parent is left.
        QVERIFY(hasEnded(pid));
        // Lets QProcess collect the end of its child, which the exit status and code below are
        // read from.
        QVERIFY(_running.process->waitForFinished(5000));
        QCOMPARE(_running.process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(_running.process->exitCode(), 0);
        QVERIFY(ClientLauncher::output(_running).contains(
            u"Window close detected, closing DB connection..."));
        QVERIFY(!QFile::exists(lockFile()));
        // Leaves cleanupTestCase nothing to kill.
        _running = {};

        QCOMPARE(run({QStringLiteral("--status")}).exitCode, 3);
    }

private:
    // Lies in the launcher's own runtime folder, so a client of another user folder does not
    // disturb the checks. Needs `_launcher`, hence initTestCase first.
    QString lockFile() const {
        return _launcher->runtimeFolder() + QStringLiteral("/norvanenetwork.lock");
    }

    // Runs the program as a command, with no display, its two outputs apart.
    CommandRun run(const QStringList& arguments) const {
        // The launcher's environment makes the command act as the same user as the running client,
        // which is how it finds that client.
        return runClientCommand(withoutDisplay(_launcher->environment()), arguments,
                                commandLimitMs);
    }

    // Members are destroyed from the last to the first: the client's process goes before the
    // launcher's temporary folder, and both before the X session.
    XSession _x;
    std::unique_ptr<ClientLauncher> _launcher;
    ClientLauncher::Client _running;
};

// The test itself opens no window, so it needs no display of its own before initTestCase starts
// one.
QTEST_GUILESS_MAIN(HostControlTest)
#include "host_control_test.moc"
