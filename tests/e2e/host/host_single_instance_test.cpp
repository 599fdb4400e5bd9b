// One running client per user, with the real program under Xvfb and openbox: a second
// start hands its link to the running one and raises its window, whatever state that
// window is in; a start after a crash still works; xdg-open reaches the running client
// through the installed desktop entry; closing the window ends the program.
#include "client_launcher.h"
#include "x_session.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

constexpr int startLimitMs = 240000;
constexpr int handOffLimitMs = 90000;
// A second start that needs longer than this is not a quick hand-off.
constexpr qint64 quickHandOffMs = 20000;

// The links differ only in their tag, so each has its own digest and a trace line can be tied to
// the start that sent it. The tag is inserted unescaped between escaped parts, so keep it to
// letters, digits and hyphens.
QString delegationLink(const QString& tag) {
    return QStringLiteral("norvanenetwork://"
                          "nodeapp?del=%257B%2522delegations%2522%253A%255B%255D%252C%2522tag%2522%"
                          "253A%2522") +
           tag + QStringLiteral("%2522%257D&from=test");
}

// Keeps trace order and duplicates, so a link delivered twice gives two entries and fails the
// exact list comparisons below.
QStringList receivedLinks(const QString& tracePath) {
    return ClientLauncher::traceLines(tracePath).filter(
        QRegularExpression(QStringLiteral("^link received ")));
}

bool hasLine(const QString& tracePath, const QString& line) {
    return ClientLauncher::traceLines(tracePath).contains(line);
}

} // namespace

// The slots share _running and _window and depend on their order. The client from initTestCase
// serves the hand-off rows until closingTheWindowEndsTheProgram ends it. Only then can the crash
// test start a client that shows a window instead of handing over, and the client it leaves
// running serves xdgOpenReachesTheRunningClient.
class HostSingleInstanceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        const QString error = _x.start(true);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        _launcher = std::make_unique<ClientLauncher>(_x.display());
        QVERIFY(_launcher->isValid());

        // A window of another program, to cover the client's.
        QProcessEnvironment environment = _launcher->environment();
        _cover.setProcessEnvironment(environment);
        endWithTheTest(_cover);
        _cover.start(QStringLiteral("xmessage"),
                     {QStringLiteral("-title"), QStringLiteral("cover"),
                      QStringLiteral("-geometry"), QStringLiteral("1600x900+0+0"),
                      QStringLiteral("a window above the client")});
        QVERIFY(_cover.waitForStarted(30000));

        const QString firstLink = delegationLink(QStringLiteral("first"));
        // The plain argument comes first, so the link has to be found among the arguments and not
        // just taken from the first position.
        _running = _launcher->start({QStringLiteral("some-argument"), firstLink});
        QVERIFY2(!ClientLauncher::waitUntilShown(_running.tracePath, startLimitMs).isEmpty(),
                 qPrintable(ClientLauncher::output(_running)));
        _window = ClientLauncher::windowId(_running.tracePath);
        QVERIFY(_window != 0);
        // The link given at start reaches the application as its initial link.
        QVERIFY(hasLine(_running.tracePath, u"link initial " + ClientLauncher::digest(firstLink)));
        // A link given at start must be reported as initial only, not a second time as received.
        QVERIFY(receivedLinks(_running.tracePath).isEmpty());

        // The assignment inside the condition is retried until the window exists, and the last
        // value stays in _coverWindow for the rows below.
        QTRY_VERIFY_WITH_TIMEOUT((_coverWindow = findWindow(QStringLiteral("^cover$"))) != 0,
                                 30000);
    }

    void cleanupTestCase() {
        // There is no process if the crash test failed after _running was cleared and before it
        // was set again.
        if (_running.process) {
            _running.process->kill();
            _running.process->waitForFinished(30000);
        }
        _cover.kill();
        _cover.waitForFinished(30000);
    }

    void secondStartHandsItsLinkOverAndRaisesTheWindow_data() {
        QTest::addColumn<bool>("maximised");
        QTest::addColumn<bool>("minimised");
        QTest::addColumn<QString>("link");
        QTest::newRow("covered by another window")
            << false << false << delegationLink(QStringLiteral("a"));
        QTest::newRow("second start without a link") << false << false << QString();
        QTest::newRow("minimised") << false << true << delegationLink(QStringLiteral("b"));
        QTest::newRow("maximised") << true << false << delegationLink(QStringLiteral("c"));
        QTest::newRow("maximised, then minimised")
            << true << true << delegationLink(QStringLiteral("d"));
    }

    void secondStartHandsItsLinkOverAndRaisesTheWindow() {
        QFETCH(bool, maximised);
        QFETCH(bool, minimised);
        QFETCH(QString, link);
        QVERIFY(_running.process->state() == QProcess::Running);

        // Arrange the client's window, then put the other window in front of it.
        const QString id = QString::number(_window);
        // All rows use the same window, so each first undoes what an earlier row left, such as the
        // maximised state. wmctrl only asks the window manager for a change, so each request is
        // followed by a wait for its effect.
        wmctrl({QStringLiteral("-i"), QStringLiteral("-r"), id, QStringLiteral("-b"),
                QStringLiteral("remove,maximized_vert,maximized_horz")});
        // A row that passed leaves the window restored; this covers one that failed while it was
        // minimised.
        if (_x.isIconic(_window)) {
            wmctrl({QStringLiteral("-i"), QStringLiteral("-a"), id});
            QTRY_VERIFY_WITH_TIMEOUT(!_x.isIconic(_window), 30000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!isMaximised(), 30000);
        if (maximised) {
            wmctrl({QStringLiteral("-i"), QStringLiteral("-r"), id, QStringLiteral("-b"),
                    QStringLiteral("add,maximized_vert,maximized_horz")});
            QTRY_VERIFY_WITH_TIMEOUT(isMaximised(), 30000);
        }
        wmctrl({QStringLiteral("-i"), QStringLiteral("-a"), QString::number(_coverWindow)});
        QTRY_VERIFY_WITH_TIMEOUT(_x.activeWindow() == _coverWindow, 30000);
        // Focus and stacking are separate, so both are checked. With an empty stacking list,
        // value(-1) gives 0, which never equals _coverWindow, and the wait goes on.
        QTRY_VERIFY_WITH_TIMEOUT(_x.stacking().value(_x.stacking().size() - 1) == _coverWindow,
                                 30000);
        if (minimised) {
            _x.tool(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), id});
            QTRY_VERIFY_WITH_TIMEOUT(_x.isIconic(_window), 30000);
        }
        // The trace grows over the rows, so each compares against its own starting point: in the
        // "minimised" row one link is already there from the first row, and two are expected
        // afterwards.
        const QStringList receivedBefore = receivedLinks(_running.tracePath);

        QElapsedTimer timer;
        timer.start();
        // No link must mean no argument at all, not one empty argument.
        ClientLauncher::Client second =
            _launcher->start(link.isEmpty() ? QStringList() : QStringList{link});
        // This wait is longer than the accepted time on purpose: a start that takes 25 s still
        // finishes and has its time logged before the check against quickHandOffMs fails.
        QVERIFY(second.process->waitForFinished(handOffLimitMs));
        const qint64 handOffMs = timer.elapsed();
        QCOMPARE(second.process->exitStatus(), QProcess::NormalExit);
        QVERIFY2(second.process->exitCode() == 0, qPrintable(ClientLauncher::output(second)));
        qInfo("the second start ended after %lld ms", handOffMs);
        QVERIFY(handOffMs < quickHandOffMs);
        // The second start never became a client of its own.
        QVERIFY(ClientLauncher::traceLines(second.tracePath).isEmpty());

        // It ended only once the running client had the link.
        QStringList expected = receivedBefore;
        if (!link.isEmpty()) {
            expected.append(u"link received " + ClientLauncher::digest(link));
        }
        // Compared once, without retrying: a wait here would also accept a second start that exits
        // before its link has arrived.
        QCOMPARE(receivedLinks(_running.tracePath), expected);

        // The client's window is in front, restored, and as maximised as it was.
        QTRY_VERIFY_WITH_TIMEOUT(!_x.isIconic(_window), 30000);
        // windowInfo may have no value; the default then stands in, and the check is tried again.
        QTRY_VERIFY_WITH_TIMEOUT(_x.windowInfo(_window).value_or(XSession::WindowInfo{}).viewable,
                                 30000);
        QTRY_COMPARE_WITH_TIMEOUT(_x.activeWindow(), _window, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(_x.stacking().value(_x.stacking().size() - 1), _window, 30000);
        // Catches a hand-off that brings a maximised window back at its normal size.
        QCOMPARE(isMaximised(), maximised);
    }

    void closingTheWindowEndsTheProgram() {
        wmctrl({QStringLiteral("-i"), QStringLiteral("-c"), QString::number(_window)});
        QVERIFY(_running.process->waitForFinished(60000));
        QCOMPARE(_running.process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(_running.process->exitCode(), 0);
        QVERIFY(ClientLauncher::output(_running).contains(
            u"Window close detected, closing DB connection..."));
        // A normal end leaves neither lock nor socket behind.
        QVERIFY(
            !QFile::exists(_launcher->runtimeFolder() + QStringLiteral("/norvanenetwork.lock")));
        QVERIFY(
            !QFile::exists(_launcher->runtimeFolder() + QStringLiteral("/norvanenetwork.socket")));
        // Drops the ended process, so that cleanupTestCase does not touch it if the next test
        // fails early.
        _running = {};
    }

    void startAfterTheRunningClientWasKilledStillWorks() {
        ClientLauncher::Client crashed = _launcher->start({});
        QVERIFY2(!ClientLauncher::waitUntilShown(crashed.tracePath, startLimitMs).isEmpty(),
                 qPrintable(ClientLauncher::output(crashed)));
        // kill() gives the program no chance to clean up, unlike the window close in the test
        // before.
        crashed.process->kill();
        QVERIFY(crashed.process->waitForFinished(30000));
        // It left its lock and socket behind.
        QVERIFY(QFile::exists(_launcher->runtimeFolder() + QStringLiteral("/norvanenetwork.lock")));
        QVERIFY(
            QFile::exists(_launcher->runtimeFolder() + QStringLiteral("/norvanenetwork.socket")));

        const QString link = delegationLink(QStringLiteral("after-crash"));
        _running = _launcher->start({link});
        // A shown window proves that the new start took over from the leftovers and did not try to
        // hand its link to the dead client.
        QVERIFY2(!ClientLauncher::waitUntilShown(_running.tracePath, startLimitMs).isEmpty(),
                 qPrintable(ClientLauncher::output(_running)));
        QVERIFY(hasLine(_running.tracePath, u"link initial " + ClientLauncher::digest(link)));
        _window = ClientLauncher::windowId(_running.tracePath);

        const QString handedLink = delegationLink(QStringLiteral("to-the-new-one"));
        // The client that started over the leftovers must itself accept a hand-off. Its trace is
        // new, so exactly one received link is expected.
        ClientLauncher::Client second = _launcher->start({handedLink});
        QVERIFY(second.process->waitForFinished(handOffLimitMs));
        QCOMPARE(second.process->exitCode(), 0);
        QCOMPARE(receivedLinks(_running.tracePath),
                 QStringList{u"link received " + ClientLauncher::digest(handedLink)});
    }

    void xdgOpenReachesTheRunningClient() {
        QVERIFY(_running.process && _running.process->state() == QProcess::Running);
        QProcess install;
        // The installer and xdg-open get the same launcher environment, so the desktop entry is
        // put where xdg-open looks for it.
        install.setProcessEnvironment(_launcher->environment());
        install.setProcessChannelMode(QProcess::MergedChannels);
        // The source folder is read from the environment at run time, while the client's path is
        // fixed when the test is built.
        install.start(qEnvironmentVariable("NORVANE_SOURCE_DIR") +
                          QStringLiteral("/scripts/install-desktop-integration"),
                      {QStringLiteral(NORVANE_CLIENT_PROGRAM)});
        QVERIFY2(install.waitForStarted(30000), qPrintable(install.errorString()));
        QVERIFY(install.waitForFinished(60000));
        QVERIFY2(install.exitCode() == 0, install.readAll().constData());

        const QString link = delegationLink(QStringLiteral("from-xdg-open"));
        const QStringList before = receivedLinks(_running.tracePath);
        QProcess open;
        open.setProcessEnvironment(_launcher->environment());
        open.setProcessChannelMode(QProcess::MergedChannels);
        open.start(QStringLiteral("xdg-open"), {link});
        QVERIFY(open.waitForFinished(handOffLimitMs));
        QVERIFY2(open.exitCode() == 0, open.readAll().constData());
        QCOMPARE(receivedLinks(_running.tracePath),
                 before + QStringList{u"link received " + ClientLauncher::digest(link)});
    }

private:
    // The tool's exit code is not looked at; callers wait for the resulting window state instead.
    void wmctrl(const QStringList& arguments) const {
        _x.tool(QStringLiteral("wmctrl"), arguments);
    }

    // Both directions must be set; a window maximised in only one counts as not maximised.
    bool isMaximised() const {
        const QStringList state = _x.netWmState(_window);
        return state.contains(u"_NET_WM_STATE_MAXIMIZED_VERT") &&
               state.contains(u"_NET_WM_STATE_MAXIMIZED_HORZ");
    }

    // Takes the first id that xdotool prints, one per line. Without a match the list is empty,
    // value(0) is an empty string and the result is 0, which callers read as not found.
    quint64 findWindow(const QString& namePattern) const {
        const QString found =
            _x.tool(QStringLiteral("xdotool"),
                    {QStringLiteral("search"), QStringLiteral("--name"), namePattern});
        return found.split(u'\n', Qt::SkipEmptyParts).value(0).toULongLong();
    }

    // Declared first and so destroyed last, after the launcher and the processes that use its
    // display.
    XSession _x;
    std::unique_ptr<ClientLauncher> _launcher;
    ClientLauncher::Client _running;
    quint64 _window = 0;
    QProcess _cover;
    quint64 _coverWindow = 0;
};

// The test process opens no window itself, so it needs no display before _x.start() provides one
// for the client.
QTEST_GUILESS_MAIN(HostSingleInstanceTest)
#include "host_single_instance_test.moc"
