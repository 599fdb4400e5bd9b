// The main window of the real program on a display without a window manager: it is not
// seen before its first frame, and it opens at (10, 10) with 1280 × 720 logical pixels
// scaled by the device pixel ratio (the application's or the screen's scale).
#include "client_launcher.h"
#include "x_session.h"

#include <QRegularExpression>
#include <QTest>

namespace {

// The size equals the Xvfb screen that XSession::start asks for. A window placed wholly outside
// this rectangle counts as not yet on the screen.
const QRect screenArea(0, 0, 2560, 1600);
constexpr int startLimitMs = 240000;

} // namespace

class HostWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // Without a window manager nothing else places or decorates the window, so the absolute
        // position read later is the one the program chose.
        const QString error = _x.start(false);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    // The expected rectangles are in device pixels: at scale 1.5, 10 becomes 15, 1280 becomes 1920
    // and 720 becomes 1080. An empty variable name stands for the run with no scale set.
    void windowIsSeenOnlyAfterItsFirstFrameAndWhereItBelongs_data() {
        QTest::addColumn<QString>("scaleVariable");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("device pixel ratio 1") << "" << QRect(10, 10, 1280, 720);
        QTest::newRow("application scale 1.5") << "QT_SCALE_FACTOR" << QRect(15, 15, 1920, 1080);
        QTest::newRow("screen scale 1.5") << "QT_SCREEN_SCALE_FACTORS" << QRect(15, 15, 1920, 1080);
    }

    void windowIsSeenOnlyAfterItsFirstFrameAndWhereItBelongs() {
        QFETCH(QString, scaleVariable);
        QFETCH(QRect, expected);
        ClientLauncher launcher(_x.display());
        QProcessEnvironment extra;
        if (!scaleVariable.isEmpty()) {
            extra.insert(scaleVariable, QStringLiteral("1.5"));
        }
        ClientLauncher::Client client = launcher.start({}, extra);
        const auto stop = stopWhenDone(client);

        // Watch the window from its creation until it has been shown.
        QElapsedTimer timer;
        timer.start();
        int looks = 0;
        bool seenOnScreen = false;
        for (;;) {
            // This is read before the window is looked at, so that a window already reported as
            // shown is still examined in the same pass.
            const bool shown = !ClientLauncher::waitUntilShown(client.tracePath, 0).isEmpty();
            if (const quint64 window = ClientLauncher::windowId(client.tracePath)) {
                const auto info = _x.windowInfo(window);
                ++looks;
                // A mapped window may still lie off the screen, so both conditions are needed
                // before it counts as seen.
                if (info && info->viewable && info->geometry.intersects(screenArea)) {
                    seenOnScreen = true;
                    // The line is written before the window moves onto the screen.
                    QVERIFY2(ClientLauncher::traceLines(client.tracePath).contains(u"first-frame"),
                             "the window is on the screen before its first frame");
                }
            }
            // Requiring seenOnScreen as well ensures that the first-frame check above ran at least
            // once before the loop ends.
            if (shown && seenOnScreen) {
                break;
            }
            QVERIFY2(client.process->state() == QProcess::Running,
                     qPrintable(ClientLauncher::output(client)));
            QVERIFY2(timer.elapsed() < startLimitMs, qPrintable(ClientLauncher::output(client)));
            QTest::qWait(20);
        }
        qInfo("shown after %lld ms, %d looks at the window", timer.elapsed(), looks);

        const QStringList trace = ClientLauncher::traceLines(client.tracePath);
        const qsizetype frameAt = trace.indexOf(QStringLiteral("first-frame"));
        const qsizetype shownAt = trace.indexOf(QRegularExpression(QStringLiteral("shown .*")));
        // A missing line gives -1. If only the shown line is missing, `frameAt < -1` fails too, so
        // this also proves that both lines exist.
        QVERIFY2(frameAt >= 0 && frameAt < shownAt, qPrintable(trace.join(u'\n')));
        const quint64 window = ClientLauncher::windowId(client.tracePath);
        // A window that cannot be read gives an empty rectangle, which is simply tried again. Once
        // the comparison has held, the next line can dereference a fresh reading.
        QTRY_COMPARE_WITH_TIMEOUT(_x.windowInfo(window).value_or(XSession::WindowInfo{}).geometry,
                                  expected, 30000);
        QVERIFY(_x.windowInfo(window)->viewable);
        const QString title =
            _x.tool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window),
                                              QStringLiteral("_NET_WM_NAME")});
        // The equals sign and both quotes make this a match of the whole title, not just of its
        // end.
        QVERIFY2(title.trimmed().endsWith(u" = \"Norvane Network\""), qPrintable(title));
    }

private:
    XSession _x;
};

QTEST_GUILESS_MAIN(HostWindowTest)
#include "host_window_test.moc"
