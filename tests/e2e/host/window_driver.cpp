#include "window_driver.h"

#include "wait_for.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTest>
#include <utility>

namespace {

constexpr int stepLimitMs = 60000;

// Where the buttons are in the 1280 × 720 main window: "Start" of the sign-in page and
// "Connect with X" of the next one share a place.
constexpr QPoint startButton{640, 646};
constexpr QPoint connectButton{640, 646};
// The account's name field of X's authorisation page: centred, 276 below the top of the
// login window.
QPoint accountNameField(const XSession& x, quint64 loginWindow) {
    const auto info = x.windowInfo(loginWindow);
    return {info ? info->geometry.width() / 2 : 640, 276};
}

} // namespace

WindowDriver::WindowDriver(const XSession& x, QList<quint64> ignored)
    : _x(x)
    , _ignored(std::move(ignored)) {}

quint64 WindowDriver::managedWindow(const ClientLauncher::Client& client, int shownLimitMs) const {
    const QString shown = ClientLauncher::waitUntilShown(client.tracePath, shownLimitMs);
    const quint64 window = shown.isEmpty() ? 0 : ClientLauncher::windowId(client.tracePath);
    if (window == 0 || !waitFor([&] { return _x.stacking().contains(window); }, 30000)) {
        return 0;
    }
    return window;
}

bool WindowDriver::click(quint64 window, QPoint at, int button) const {
    int exitCode = -1;
    _x.tool(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window),
             QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
             QString::number(button)},
            &exitCode);
    return exitCode == 0;
}

bool WindowDriver::closeWindow(quint64 window) const {
    int exitCode = -1;
    _x.tool(QStringLiteral("wmctrl"),
            {QStringLiteral("-i"), QStringLiteral("-c"), QString::number(window)}, &exitCode);
    return exitCode == 0;
}

void WindowDriver::closeAndExpectAPromptEnd(const ClientLauncher::Client& client, quint64 window,
                                            int endLimitMs, QString& output) const {
    QVERIFY(closeWindow(window));
    QElapsedTimer timer;
    timer.start();
    const bool ended = client.process->waitForFinished(endLimitMs);
    qInfo("ended after %lld ms", timer.elapsed());
    output = ClientLauncher::output(client);
    QVERIFY2(ended, "the program did not end in time");
    QCOMPARE(client.process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.process->exitCode(), 0);
    const qsizetype closing = output.indexOf(u"🔴 Window close detected");
    const qsizetype flushed = output.indexOf(u"🔌 Disconnected from PostgreSQL");
    QVERIFY2(closing >= 0 && flushed > closing, "no final flush after the close");
}

quint64 WindowDriver::otherWindow(quint64 mainWindow) const {
    for (const quint64 window : _x.stacking()) {
        if (window != mainWindow && !_ignored.contains(window)) {
            return window;
        }
    }
    return 0;
}

bool WindowDriver::isOnTop(quint64 window) const {
    QList<quint64> stacking = _x.stacking();
    stacking.removeIf([this](quint64 other) { return _ignored.contains(other); });
    return !stacking.isEmpty() && stacking.constLast() == window;
}

// Only the main window is managed, and stays so for a while: a web view's window is hidden
// and shown again while it is set up.
bool WindowDriver::isAloneForGood(quint64 mainWindow) const {
    const QDeadlineTimer settled(2000);
    while (!settled.hasExpired()) {
        if (otherWindow(mainWindow) != 0) {
            return false;
        }
        QTest::qWait(200);
    }
    return true;
}

void WindowDriver::signIn(quint64 window) const {
    openLoginWindow(window);
    if (QTest::currentTestFailed()) {
        return;
    }
    authoriseOnX(window);
}

void WindowDriver::openLoginWindow(quint64 window) const {
    QVERIFY(click(window, startButton));
    // The next page comes once the sign-in is done; the button is clicked until the login
    // window appears, and never while anything covers the main window.
    const bool opened = waitFor(
        [&] {
            if (isOnTop(window)) {
                click(window, connectButton);
            }
            waitFor([&] { return otherWindow(window) != 0; }, 5000);
            return otherWindow(window) != 0;
        },
        stepLimitMs);
    QVERIFY2(opened, "the X login window did not open");
}

void WindowDriver::authoriseOnX(quint64 mainWindow) const {
    // Return in the account's name field (filled in) submits the form with its first
    // button, "Authorize app".
    answerOnX(mainWindow, {QStringLiteral("Return")});
}

void WindowDriver::cancelOnX(quint64 mainWindow) const {
    // "Cancel" by its access key (Alt+C in the web view).
    answerOnX(mainWindow, {QStringLiteral("alt+c")});
}

void WindowDriver::answerOnX(quint64 mainWindow, const QStringList& keys) const {
    const bool closed = waitFor(
        [&] {
            const quint64 loginWindow = otherWindow(mainWindow);
            if (loginWindow != 0) {
                _x.tool(QStringLiteral("wmctrl"),
                        {QStringLiteral("-i"), QStringLiteral("-a"), QString::number(loginWindow)});
                if (_x.activeWindow() == loginWindow &&
                    click(loginWindow, accountNameField(_x, loginWindow))) {
                    _x.tool(QStringLiteral("xdotool"),
                            QStringList{QStringLiteral("key"), QStringLiteral("--delay"),
                                        QStringLiteral("100")} +
                                keys);
                }
            }
            return waitFor([&] { return isAloneForGood(mainWindow); }, 10000);
        },
        // X's page in the login window loads slowly on a busy machine: the answer is given
        // again until it takes.
        3 * stepLimitMs);
    QVERIFY2(closed, "the X login window did not close after the answer on X's page");
}
