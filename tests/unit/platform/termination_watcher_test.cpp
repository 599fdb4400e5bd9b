// SIGTERM and SIGINT reach the event loop as a request to end, instead of ending the
// process; a burst of them neither blocks the process nor goes unreported.
#include "platform/termination_watcher.h"

#include <QSignalSpy>
#include <QTest>
#include <csignal>

using norvane::platform::TerminationWatcher;

class TerminationWatcherTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void signalsBecomeARequestOnTheEventLoop_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }

    void signalsBecomeARequestOnTheEventLoop() {
        QFETCH(int, signal);
        TerminationWatcher watcher;
        QSignalSpy requested(&watcher, &TerminationWatcher::terminationRequested);
        QCOMPARE(::raise(signal), 0);
        // Still alive, and told only once the event loop runs.
        QCOMPARE(requested.count(), 0);
        QVERIFY(requested.wait(5000));
    }

    void aBurstIsReportedWithoutBlocking() {
        TerminationWatcher watcher;
        QSignalSpy requested(&watcher, &TerminationWatcher::terminationRequested);
        // More than a socket buffer's worth would block a handler that waits to write.
        for (int i = 0; i < 300000; ++i) {
            ::raise(SIGTERM);
        }
        QVERIFY(requested.wait(5000));
        QTest::qWait(200);
        const qsizetype reports = requested.count();
        QVERIFY(reports >= 1);
        // Drained: no request is left over for later.
        QTest::qWait(300);
        QCOMPARE(requested.count(), reports);
    }
};

QTEST_GUILESS_MAIN(TerminationWatcherTest)
#include "termination_watcher_test.moc"
