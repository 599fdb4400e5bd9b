// When the client gives free memory back: after the last step of a task (not after its
// arrival or its reward notice), when the node stops scraping, and once for a burst of
// asks.
#include "feature/memory/memory_release.h"

#include <QTest>

using namespace norvane;

class MemoryReleaseTest : public QObject {
    Q_OBJECT

private:
    static constexpr std::chrono::milliseconds settle{20};
    int _releases = 0;

    // Waits past the settling time and answers how many releases came.
    int releasesAfterSettling() {
        QTest::qWait(int(settle.count()) * 5);
        return std::exchange(_releases, 0);
    }

private Q_SLOTS:
    void init() { _releases = 0; }

    void eachTaskEndReleasesOnce_data() {
        QTest::addColumn<int>("stage");
        QTest::addColumn<int>("releases");
        using Stage = TaskEvent::Stage;
        QTest::newRow("received") << int(Stage::received) << 0;
        QTest::newRow("rewarded") << int(Stage::rewarded) << 0;
        QTest::newRow("dropped") << int(Stage::dropped) << 1;
        QTest::newRow("abandoned") << int(Stage::abandoned) << 1;
        QTest::newRow("upload failed") << int(Stage::uploadFailed) << 1;
        QTest::newRow("delivered") << int(Stage::delivered) << 1;
        QTest::newRow("recorded") << int(Stage::recorded) << 1;
        QTest::newRow("recording failed") << int(Stage::recordingFailed) << 1;
    }
    void eachTaskEndReleasesOnce() {
        QFETCH(int, stage);
        QFETCH(int, releases);
        MemoryRelease release([this] { ++_releases; }, settle);
        TaskEvent event;
        event.stage = TaskEvent::Stage(stage);
        release.taskProgressed(event);
        QCOMPARE(releasesAfterSettling(), releases);
    }

    void goingIdleReleasesAndABurstGivesOne() {
        MemoryRelease release([this] { ++_releases; }, settle);
        release.scrapingChanged(false);
        QCOMPARE(releasesAfterSettling(), 0);
        release.scrapingChanged(true);
        QCOMPARE(releasesAfterSettling(), 0);
        release.scrapingChanged(false);
        QCOMPARE(releasesAfterSettling(), 1);

        TaskEvent delivered;
        delivered.stage = TaskEvent::Stage::delivered;
        release.taskProgressed(delivered);
        release.scrapingChanged(true);
        release.scrapingChanged(false);
        release.request();
        QCOMPARE(releasesAfterSettling(), 1);
    }
};

QTEST_GUILESS_MAIN(MemoryReleaseTest)
#include "memory_release_test.moc"
