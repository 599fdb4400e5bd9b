// How long the node has been on, since switched on and today, against a clock the test
// moves: connection gaps do not count, switching off ends one count but not the other,
// midnight starts today's count afresh, and the shown counts follow the clock on each
// refresh.
#include "feature/dashboard/uptime_tracker.h"

#include <QSignalSpy>
#include <QTest>

using namespace norvane;

class UptimeTest : public QObject {
    Q_OBJECT

private:
    QDateTime _now;

    QDateTime at(int day, const QTime& time) const { return QDateTime(QDate(2026, 12, day), time); }

    void moveTo(UptimeTracker& tracker, int day, const QTime& time) {
        _now = at(day, time);
        tracker.refresh();
    }

    static void expect(const UptimeTracker& tracker, int sinceSwitchedOn, int today) {
        QCOMPARE(tracker.sinceSwitchedOnSeconds(), sinceSwitchedOn);
        QCOMPARE(tracker.todaySeconds(), today);
    }

private Q_SLOTS:
    void onlyConnectedTimeCountsAndSwitchingOffEndsTheSession() {
        UptimeTracker tracker([this] { return _now; });
        moveTo(tracker, 15, QTime(10, 0));
        expect(tracker, 0, 0);
        tracker.switched(true);
        // Connecting takes a while; that time is not uptime.
        moveTo(tracker, 15, QTime(10, 0, 30));
        tracker.setConnected(true);
        moveTo(tracker, 15, QTime(10, 5, 30));
        expect(tracker, 300, 300);

        // A gateway close: one minute reconnecting.
        tracker.setConnected(false);
        moveTo(tracker, 15, QTime(10, 6, 30));
        expect(tracker, 300, 300);
        tracker.setConnected(true);
        moveTo(tracker, 15, QTime(10, 10, 30));
        expect(tracker, 540, 540);

        tracker.switched(false);
        tracker.setConnected(false);
        moveTo(tracker, 15, QTime(11, 0));
        expect(tracker, 0, 540);

        // Switched on again: a new session, today's count goes on.
        tracker.switched(true);
        tracker.setConnected(true);
        moveTo(tracker, 15, QTime(11, 2));
        expect(tracker, 120, 660);
    }

    void midnightStartsTodayAfresh() {
        UptimeTracker tracker([this] { return _now; });
        moveTo(tracker, 15, QTime(23, 50));
        tracker.switched(true);
        tracker.setConnected(true);
        moveTo(tracker, 16, QTime(0, 10));
        expect(tracker, 1200, 600);
        // A whole day later, still connected: only today's part.
        moveTo(tracker, 17, QTime(1, 0));
        expect(tracker, 90600, 3600);

        // Off over midnight: nothing left for the new day.
        tracker.switched(false);
        tracker.setConnected(false);
        moveTo(tracker, 18, QTime(0, 0, 1));
        expect(tracker, 0, 0);
    }

    void aConnectionWithoutTheSwitchStillCounts() {
        UptimeTracker tracker([this] { return _now; });
        moveTo(tracker, 15, QTime(9, 0));
        tracker.setConnected(true);
        moveTo(tracker, 15, QTime(9, 1));
        expect(tracker, 60, 60);
    }

    void theCountsAreRepublishedOnEachRefresh() {
        _now = at(15, QTime(8, 0));
        UptimeTracker tracker([this] { return _now; }, std::chrono::milliseconds(20));
        tracker.switched(true);
        tracker.setConnected(true);
        QSignalSpy changed(&tracker, &UptimeTracker::uptimeChanged);
        _now = at(15, QTime(8, 3));
        QTRY_COMPARE(tracker.sinceSwitchedOnSeconds(), 180);
        QCOMPARE(tracker.todaySeconds(), 180);
        QCOMPARE(changed.size(), 1);
        // An unchanged clock publishes nothing more.
        QTest::qWait(100);
        QCOMPARE(changed.size(), 1);
    }
};

QTEST_GUILESS_MAIN(UptimeTest)

#include "uptime_test.moc"
