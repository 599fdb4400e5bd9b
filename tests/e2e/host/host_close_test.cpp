// Closing the main window of the real program through the window manager (openbox under
// Xvfb) ends the program promptly, after the remote log sink's final flush.
#include "client_launcher.h"
#include "window_driver.h"
#include "x_session.h"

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
        const auto stop = stopWhenDone(client);
        // The window manager must manage the window before it can close it.
        const quint64 window = _windows.managedWindow(client, startLimitMs);
        QVERIFY2(window != 0, "the main window was not shown");

        QString output;
        _windows.closeAndExpectAPromptEnd(client, window, endLimitMs, output);
    }

private:
    XSession _x;
    WindowDriver _windows{_x};
};

QTEST_GUILESS_MAIN(HostCloseTest)
#include "host_close_test.moc"
