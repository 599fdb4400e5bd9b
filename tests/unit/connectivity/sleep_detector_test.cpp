// Waking from sleep, told by the wall clock running ahead of the monotonic one: only a
// forward jump beyond the threshold counts; clocks that run together (however late the
// check), a wall clock set back and small corrections do not.
#include "feature/connectivity/sleep_detector.h"

#include <QSignalSpy>
#include <QTest>

using namespace norvane;
using namespace std::chrono_literals;
using std::chrono::milliseconds;

Q_DECLARE_METATYPE(std::chrono::milliseconds)

class SleepDetectorTest : public QObject {
    Q_OBJECT

private:
    milliseconds _wall{1'800'000'000'000};
    milliseconds _monotonic{50'000};

    SleepClocks clocks() {
        return {[this] { return _wall; },
                [this] {
                    return _monotonic;
                }};
    }

private Q_SLOTS:
    void initTestCase() { qRegisterMetaType<milliseconds>(); }

    void onlyAJumpAheadOfTheMonotonicClockIsASleep_data() {
        QTest::addColumn<qint64>("wallStep");
        QTest::addColumn<qint64>("monotonicStep");
        QTest::addColumn<qint64>("slept");

        QTest::newRow("both run together") << 5'000LL << 5'000LL << -1LL;
        QTest::newRow("a late check") << 40'000LL << 40'000LL << -1LL;
        QTest::newRow("slept an hour") << 3'605'000LL << 5'000LL << 3'600'000LL;
        QTest::newRow("wall clock set back an hour") << -3'595'000LL << 5'000LL << -1LL;
        QTest::newRow("a correction below the threshold") << 14'000LL << 5'000LL << -1LL;
        QTest::newRow("exactly the threshold") << 15'000LL << 5'000LL << -1LL;
        QTest::newRow("just beyond it") << 15'001LL << 5'000LL << 10'001LL;
    }

    void onlyAJumpAheadOfTheMonotonicClockIsASleep() {
        QFETCH(qint64, wallStep);
        QFETCH(qint64, monotonicStep);
        QFETCH(qint64, slept);
        const SleepCheckTimings timings{.checkInterval = 10ms, .threshold = 10s};
        SleepDetector detector(clocks(), timings);
        QSignalSpy resumed(&detector, &SleepDetector::resumed);

        _wall += milliseconds(wallStep);
        _monotonic += milliseconds(monotonicStep);
        QTest::qWait(100);
        // Then an hour's sleep, which every row must see as the one sleep after its own
        // (so a row without a sleep was checked, not skipped).
        _wall += 3'600'000ms;
        QList<qint64> expected{3'600'000};
        if (slept >= 0) {
            expected.prepend(slept);
        }
        QTRY_COMPARE(resumed.size(), expected.size());
        QTest::qWait(50);
        QList<qint64> seen;
        for (const QList<QVariant>& signal : resumed) {
            seen.append(signal.at(0).value<milliseconds>().count());
        }
        QCOMPARE(seen, expected);
    }
};

QTEST_GUILESS_MAIN(SleepDetectorTest)
#include "sleep_detector_test.moc"
