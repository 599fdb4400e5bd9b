// The real program without a window, against a local network of the test's own: signed in
// once through the window under Xvfb, then started with --headless and no display at all;
// driven with --node, --status and --quit, and ended by SIGTERM. Its standard output holds
// one plain line per event; with --verbose also the client's log (HTTP requests, the
// remote log sink's lines up to its final flush). Without a saved sign-in it exits 4 and
// says how to sign in.
#include "client_command.h"
#include "client_launcher.h"
#include "devnet_process.h"
#include "host_devnet.h"
#include "wait_for.h"
#include "window_driver.h"
#include "x_session.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

using norvane::test::DevnetProcess;
using namespace Qt::StringLiterals;

namespace {

constexpr int startLimitMs = 240000;
constexpr int stepLimitMs = 60000;
constexpr int commandLimitMs = 150000;

const QString flushed = QStringLiteral("🔌 Disconnected from PostgreSQL");

QString contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A client started with --headless: its process and the files its outputs go to.
struct Headless {
    std::unique_ptr<QProcess> process;
    QString outputPath;
    QString errorPath;

    QString standardOutput() const { return contentOf(outputPath); }
    QString output() const { return standardOutput() + contentOf(errorPath); }
};

} // namespace

class HostHeadlessTest : public QObject {
    Q_OBJECT

private:
    XSession _x;
    WindowDriver _windows{_x};
    DevnetProcess _devnet{wholeNodeDevnet()};
    // The user who signed in with the window; the headless starts run as this user.
    std::unique_ptr<ClientLauncher> _user;
    QTemporaryDir _outputs;
    int _starts = 0;

    Headless startHeadless(const ClientLauncher& launcher, const QStringList& arguments = {}) {
        Headless client;
        client.outputPath = _outputs.filePath(QStringLiteral("headless-%1.txt").arg(++_starts));
        client.errorPath = client.outputPath + QStringLiteral(".err");
        client.process = std::make_unique<QProcess>();
        client.process->setProcessEnvironment(userWithoutDisplay(launcher));
        client.process->setStandardOutputFile(client.outputPath);
        client.process->setStandardErrorFile(client.errorPath);
        endWithTheTest(*client.process);
        client.process->start(QStringLiteral(NORVANE_CLIENT_PROGRAM),
                              QStringList{QStringLiteral("--headless")} + arguments);
        client.process->waitForStarted(30000);
        return client;
    }

    // The launcher's user without any display: no DISPLAY, WAYLAND_DISPLAY or platform.
    QProcessEnvironment userWithoutDisplay(const ClientLauncher& launcher) const {
        return withoutDisplay(launcher.environment(), _devnet.clientEnvironment(),
                              Platform::Removed);
    }

    // Runs the program as a command of `launcher`'s user, with no display.
    CommandRun run(const ClientLauncher& launcher, const QStringList& arguments) const {
        return runClientCommand(userWithoutDisplay(launcher), arguments, commandLimitMs);
    }

    // --status as an object; empty while no client answers.
    QJsonObject status(const ClientLauncher& launcher) const {
        const CommandRun answer = run(launcher, {QStringLiteral("--status")});
        return answer.exitCode == 0 ? QJsonDocument::fromJson(answer.out.toUtf8()).object()
                                    : QJsonObject();
    }

    bool waitUntilSignedIn(const ClientLauncher& launcher, const Headless& client) const {
        return waitFor(
                   [&] {
                       return client.process->state() != QProcess::Running ||
                              status(launcher).value(u"signedIn").toBool();
                   },
                   startLimitMs) &&
               client.process->state() == QProcess::Running;
    }

    // Ends the client as the test ends, showing its output when the test failed.
    static auto endWhenDone(Headless& client) {
        return qScopeGuard([&client] {
            if (client.process && client.process->state() != QProcess::NotRunning) {
                client.process->kill();
                client.process->waitForFinished(30000);
            }
            if (QTest::currentTestFailed()) {
                for (const QString& line : client.output().split(u'\n')) {
                    qInfo("%s", qPrintable(line));
                }
            }
        });
    }

    // The client ended on its own with exit 0; when `verbose`, the sink closed after
    // `since` in its output.
    static void expectCleanEnd(const Headless& client, const QString& since, bool verbose) {
        QVERIFY2(client.process->waitForFinished(30000), "the client did not end");
        QCOMPARE(client.process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.process->exitCode(), 0);
        const QString output = client.output();
        const qsizetype from = since.isEmpty() ? 0 : output.lastIndexOf(since);
        QVERIFY2(from >= 0, qPrintable(u"no line " + since));
        if (verbose) {
            QVERIFY2(output.indexOf(flushed, from) > from, "no final flush of the remote log sink");
        }
        QVERIFY(!output.contains(u"❌ Failed to connect to PostgreSQL"));
        QVERIFY(!output.contains(u"❌ Failed to flush logs"));
    }

    // Standard output without --verbose: plain lines of events only, none of the log.
    static void expectEventLinesOnly(const Headless& client) {
        const QString output = client.standardOutput();
        for (const QString& line : output.split(u'\n', Qt::SkipEmptyParts)) {
            QVERIFY2(!line.contains(u'│') && !line.contains(u'┌') && !line.contains(u'└'),
                     qPrintable(line));
            QVERIFY2(!line.contains(u"REQUEST: ") && !line.contains(u"RESPONSE: "),
                     qPrintable(line));
            QVERIFY2(!line.contains(u"PostgreSQL") && !line.contains(u"Window close"),
                     qPrintable(line));
            // No emoji or other pictures: letters, digits, punctuation and spaces.
            for (const QChar c : line) {
                QVERIFY2(!c.isSurrogate() && c.category() != QChar::Symbol_Other, qPrintable(line));
            }
        }
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(_outputs.isValid());
        const QString error = _x.start(true);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString failure = startDevnetForSignIn(_devnet);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void withoutASavedSignInItExitsFour() {
        ClientLauncher stranger(_x.display());
        Headless client = startHeadless(stranger, {QStringLiteral("--verbose")});
        const auto stop = endWhenDone(client);
        QVERIFY2(client.process->waitForFinished(startLimitMs), "the client did not end");
        QCOMPARE(client.process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.process->exitCode(), 4);
        const QString output = client.output();
        QVERIFY2(output.contains(u"norvanenetwork: Not signed in. Sign in once with the window "
                                 u"on this machine"),
                 qPrintable(output));
        QVERIFY(output.contains(u"--headless --link <deep link>"));
        QVERIFY(output.contains(flushed));
        QVERIFY(!QFile::exists(stranger.runtimeFolder() + u"/norvanenetwork.lock"));
    }

    void signedInWithTheWindowItRunsTheNodeWithout() {
        _user = std::make_unique<ClientLauncher>(_x.display());
        {
            ClientLauncher::Client windowed = _user->start({}, _devnet.clientEnvironment());
            const auto stop = stopWhenDone(windowed);
            const quint64 window = _windows.managedWindow(windowed, startLimitMs);
            QVERIFY2(window != 0, "the main window was not shown");
            _windows.signIn(window);
            QVERIFY(!QTest::currentTestFailed());
            QTRY_VERIFY_WITH_TIMEOUT(status(*_user).value(u"signedIn").toBool(), stepLimitMs);
            const CommandRun quit = run(*_user, {QStringLiteral("--quit")});
            QVERIFY2(quit.exitCode == 0, qPrintable(quit.err));
            QVERIFY(windowed.process->waitForFinished(10000));
        }

        Headless client = startHeadless(*_user);
        const auto stop = endWhenDone(client);
        QVERIFY2(waitUntilSignedIn(*_user, client), "the headless client did not sign in");
        const QJsonObject before = status(*_user);
        QCOMPARE(before.value(u"node"), QJsonValue(u"off"_qs));

        const CommandRun on = run(*_user, {QStringLiteral("--node"), QStringLiteral("on")});
        QVERIFY2(on.exitCode == 0, qPrintable(on.err));
        QCOMPARE(on.out, QStringLiteral("The node is on.\n"));
        QCOMPARE(registeredConnections(_devnet), 2);

        // The network's first task, scraped in a hidden page with no display, and delivered.
        const QStringList done{u"delivered"_qs, u"rewarded"_qs, u"recorded"_qs};
        QJsonObject lastTask;
        QVERIFY2(waitFor(
                     [&] {
                         lastTask = status(*_user).value(u"lastTask").toObject();
                         return done.contains(lastTask.value(u"outcome").toString()) ||
                                client.process->state() != QProcess::Running;
                     },
                     180000),
                 QJsonDocument(lastTask).toJson(QJsonDocument::Compact).constData());
        QVERIFY2(done.contains(lastTask.value(u"outcome").toString()),
                 QJsonDocument(lastTask).toJson(QJsonDocument::Compact).constData());
        QVERIFY(!lastTask.value(u"type").toString().isEmpty());
        QVERIFY(!gatewayState(_devnet)[u"results"].toArray().isEmpty());

        const CommandRun quit = run(*_user, {QStringLiteral("--quit")});
        QVERIFY2(quit.exitCode == 0, qPrintable(quit.err));
        expectCleanEnd(client, QStringLiteral("Node on"), false);
        expectEventLinesOnly(client);
        const QString output = client.standardOutput();
        QVERIFY2(output.contains(u"\nNode on\n"), qPrintable(output));
        QVERIFY(output.contains(u"Signed in as "));
        QVERIFY2(output.contains(QRegularExpression(
                     u"\nTask 1 received: (Post|Profile|Follow list|Page) \\([A-Z_]+\\)\n"_s)),
                 qPrintable(output));
        QVERIFY(output.contains(u"Task 1 delivered"));
        QTRY_COMPARE_WITH_TIMEOUT(registeredConnections(_devnet), 0, 10000);
    }

    void sigtermEndsItAsQuitDoes() {
        QVERIFY2(_user, "needs the sign-in of the previous test");
        Headless client = startHeadless(*_user, {QStringLiteral("--verbose")});
        const auto stop = endWhenDone(client);
        QVERIFY2(waitUntilSignedIn(*_user, client), "the headless client did not sign in");
        // The node was left on by --node on, so it comes on again by itself.
        QTRY_COMPARE_WITH_TIMEOUT(status(*_user).value(u"node"), QJsonValue(u"on"_qs),
                                  commandLimitMs);

        client.process->terminate();
        expectCleanEnd(client, QStringLiteral("Node on"), true);
        // --verbose: the log too, HTTP requests among it, beside the event lines.
        const QString output = client.standardOutput();
        QVERIFY2(output.contains(u"REQUEST: GET "), qPrintable(output.left(2000)));
        QVERIFY(output.contains(u"\nNode on\n"));
        QTRY_COMPARE_WITH_TIMEOUT(registeredConnections(_devnet), 0, 10000);
        QVERIFY(!QFile::exists(_user->runtimeFolder() + u"/norvanenetwork.lock"));
        QCOMPARE(run(*_user, {QStringLiteral("--status")}).exitCode, 3);
    }
};

QTEST_GUILESS_MAIN(HostHeadlessTest)
#include "host_headless_test.moc"
