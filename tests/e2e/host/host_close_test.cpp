// Closing the main window of the real program through the window manager (openbox under
// Xvfb) ends the program promptly, after the remote log sink's final flush.
#include "client_launcher.h"
#include "x_session.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>

namespace {

constexpr int startLimitMs = 240000;
constexpr int endLimitMs = 5000;

} // namespace

class HostCloseTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        const QString error = _x.start(true);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void closingTheMainWindowEndsTheProgramAfterTheFinalFlush() {
        ClientLauncher launcher(_x.display());
        ClientLauncher::Client client = launcher.start({});
        const auto stop = qScopeGuard([&] {
            client.process->kill();
            client.process->waitForFinished(30000);
        });
        const QString shown = ClientLauncher::waitForTrace(
            client.tracePath, [](const QString& line) { return line.startsWith(u"shown "); },
            startLimitMs);
        QVERIFY2(!shown.isEmpty(), qPrintable(ClientLauncher::output(client)));
        const quint64 window = ClientLauncher::windowId(client.tracePath);
        QVERIFY(window != 0);
        // The window manager must manage the window before it can close it.
        QTRY_VERIFY_WITH_TIMEOUT(_x.stacking().contains(window), 30000);

        int exitCode = -1;
        _x.tool(QStringLiteral("wmctrl"),
                {QStringLiteral("-i"), QStringLiteral("-c"), QString::number(window)}, &exitCode);
        QCOMPARE(exitCode, 0);
        QElapsedTimer timer;
        timer.start();
        const bool ended = client.process->waitForFinished(endLimitMs);
        qInfo("ended after %lld ms", timer.elapsed());
        const QString output = ClientLauncher::output(client);
        QVERIFY2(ended, qPrintable(output));
        QCOMPARE(client.process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.process->exitCode(), 0);
        const qsizetype closing = output.indexOf(u"🔴 Window close detected");
        const qsizetype flushed = output.indexOf(u"🔌 Disconnected from PostgreSQL");
        QVERIFY2(closing >= 0 && flushed > closing, qPrintable(output));
    }

private:
    XSession _x;
};

QTEST_GUILESS_MAIN(HostCloseTest)
#include "host_close_test.moc"
