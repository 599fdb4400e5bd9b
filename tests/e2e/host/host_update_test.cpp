// A newer version installed under the running program (its version file replaced, as apt
// does): the window says so and offers "Restart now", --status reports updatePending, and
// "Restart now" ends the run and starts the program again with the node back on. The
// program runs from a folder of the test's own, so that its version file is the test's.
#include "client_command.h"
#include "client_launcher.h"
#include "client_program.h"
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
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

using norvane::test::DevnetProcess;
using namespace Qt::StringLiterals;

namespace {

constexpr int startLimitMs = 240000;
constexpr int stepLimitMs = 60000;
constexpr int commandLimitMs = 150000;

// Where "On" of the dashboard and the update banner's "Restart now" are in the 1280 × 720
// main window.
constexpr QPoint onButton{643, 322};
constexpr QPoint restartNowButton{877, 36};

// Replaces `path` as dpkg does: a new file renamed over the old one.
bool replaceFile(const QString& path, const QByteArray& bytes) {
    QFile next(path + u".dpkg-new"_s);
    if (!next.open(QIODevice::WriteOnly) || next.write(bytes) != bytes.size()) {
        return false;
    }
    next.close();
    return std::rename(QFile::encodeName(next.fileName()).constData(),
                       QFile::encodeName(path).constData()) == 0;
}

} // namespace

class HostUpdateTest : public QObject {
    Q_OBJECT

private:
    XSession _x;
    WindowDriver _windows{_x};
    DevnetProcess _devnet{wholeNodeDevnet()};
    QTemporaryDir _install;

    QString versionFile() const { return _install.filePath(u"share/norvanenetwork/version"_s); }

    QJsonObject status(const ClientLauncher& launcher) const {
        const CommandRun answer =
            runClientCommand(withoutDisplay(launcher.environment(), _devnet.clientEnvironment()),
                             {u"--status"_s}, commandLimitMs);
        return answer.exitCode == 0 ? QJsonDocument::fromJson(answer.out.toUtf8()).object()
                                    : QJsonObject();
    }

private Q_SLOTS:
    void initTestCase() {
        const QString error = _x.start(true);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString failure = startDevnetForSignIn(_devnet);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // The build's program and a version file of the test's own, laid out as installed.
        QVERIFY(QDir().mkpath(_install.filePath(u"bin"_s)));
        QVERIFY(QDir().mkpath(_install.filePath(u"share/norvanenetwork"_s)));
        const QString program = _install.filePath(u"bin/norvanenetwork"_s);
        QVERIFY(QFile::copy(clientProgram(), program));
        QVERIFY(replaceFile(versionFile(), "1.0.0+5\n"));
        setClientProgram(program);
    }

    void restartsIntoTheUpdatedProgramWithTheNodeOn() {
        ClientLauncher launcher(_x.display());
        ClientLauncher::Client client;
        const auto stop = stopWhenDone(client);
        client = launcher.start({}, _devnet.clientEnvironment());
        const quint64 window = _windows.managedWindow(client, startLimitMs);
        QVERIFY2(window != 0, "the main window was not shown");
        _windows.signIn(window);
        QVERIFY(!QTest::currentTestFailed());
        const bool on = waitFor(
            [&] {
                _windows.click(window, onButton);
                return waitFor([&] { return registeredConnections(_devnet) == 2; }, 10000);
            },
            stepLimitMs);
        QVERIFY2(on, "the node did not come on");
        QTRY_COMPARE_WITH_TIMEOUT(status(launcher).value(u"node"), QJsonValue(u"on"_s),
                                  stepLimitMs);
        const QJsonObject before = status(launcher);
        QCOMPARE(before.value(u"updatePending"), QJsonValue(false));
        QCOMPARE(before.value(u"updateVersion"), QJsonValue(QJsonValue::Null));
        const qint64 pid = client.process->processId();

        QVERIFY(replaceFile(versionFile(), "1.0.0+6\n"));
        QTRY_COMPARE_WITH_TIMEOUT(status(launcher).value(u"updatePending"), QJsonValue(true),
                                  stepLimitMs);
        QCOMPARE(status(launcher).value(u"updateVersion"), QJsonValue(u"1.0.0+6"_s));

        // "Restart now" ends this run and starts the program again in the same process.
        const int shownBefore = static_cast<int>(ClientLauncher::traceLines(client.tracePath)
                                                     .filter(QRegularExpression(u"^shown "_s))
                                                     .size());
        QVERIFY(_windows.click(window, restartNowButton));
        QTRY_VERIFY_WITH_TIMEOUT(ClientLauncher::traceLines(client.tracePath)
                                         .filter(QRegularExpression(u"^shown "_s))
                                         .size() > shownBefore,
                                 startLimitMs);
        QCOMPARE(client.process->state(), QProcess::Running);
        QCOMPARE(client.process->processId(), pid);

        // The restarted program runs what is installed now: nothing pending, the same
        // principal, and the node the user had left on is on again.
        QTRY_COMPARE_WITH_TIMEOUT(status(launcher).value(u"node"), QJsonValue(u"on"_s),
                                  startLimitMs);
        const QJsonObject after = status(launcher);
        QCOMPARE(after.value(u"updatePending"), QJsonValue(false));
        QCOMPARE(after.value(u"principal"), before.value(u"principal"));
        QTRY_COMPARE_WITH_TIMEOUT(registeredConnections(_devnet), 2, stepLimitMs);
    }
};

QTEST_GUILESS_MAIN(HostUpdateTest)
#include "host_update_test.moc"
