/*
 * Turns task events and changes of the node's state into delayed requests to free memory. The
 * signals connected in follow all lead to request, which restarts one single-shot timer, and the
 * release runs when that timer fires.
 */
#include "feature/memory/memory_release.h"

#include "feature/home/presentation/cubit/home_cubit.h"
#include "platform/free_memory.h"

#include <QThreadPool>

namespace norvane {

namespace {

void releaseOffTheUiThread() {
    QThreadPool::globalInstance()->start([] { platform::releaseFreeMemory(); });
}

// A task can ask twice, first when delivered and again when recorded; the timer merges the two if
// they come close together.
bool endsTaskOrItsDelivery(TaskEvent::Stage stage) {
    using Stage = TaskEvent::Stage;
    switch (stage) {
    case Stage::dropped:
    case Stage::abandoned:
    case Stage::uploadFailed:
    case Stage::delivered:
    case Stage::recorded:
    case Stage::recordingFailed:
        return true;
    case Stage::received:
    case Stage::rewarded:
        return false;
    }
    return false;
}

} // namespace

MemoryRelease::MemoryRelease(Release release, std::chrono::milliseconds settle, QObject* parent)
    : QObject(parent)
    , _release(release ? std::move(release) : Release(releaseOffTheUiThread)) {
    _settle.setSingleShot(true);
    _settle.setInterval(settle);
    connect(&_settle, &QTimer::timeout, this, [this] { _release(); });
}

void MemoryRelease::follow(HomeCubit* home) {
    connect(home, &HomeCubit::taskProgress, this, &MemoryRelease::taskProgressed);
    connect(home, &HomeCubit::stateChanged, this,
            [this, home] { scrapingChanged(home->isScraping()); });
    connect(home, &HomeCubit::switched, this, [this](bool on) {
        if (!on) {
            request();
        }
    });
    // Takes the present state, so a node already scraping when followed still asks for a release
    // when it stops.
    _scraping = home->isScraping();
}

void MemoryRelease::taskProgressed(const TaskEvent& event) {
    if (endsTaskOrItsDelivery(event.stage)) {
        request();
    }
}

// stateChanged comes for other changes too, so only the turn from true to false counts.
void MemoryRelease::scrapingChanged(bool scraping) {
    if (_scraping && !scraping) {
        request();
    }
    _scraping = scraping;
}

// Starting a running timer restarts it: with a settle time of 2 s, asks at 0 s and 1.5 s give one
// release at 3.5 s.
void MemoryRelease::request() {
    _settle.start();
}

} // namespace norvane
