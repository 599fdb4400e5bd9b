#pragma once

#include "feature/home/presentation/cubit/task_event.h"

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

namespace norvane {

class HomeCubit;

// Gives the allocator's free pages back to the system after each task and when the node
// goes idle or off: a task's page and its result leave megabytes free in the heap, which
// the allocator would otherwise keep for the rest of the run.
class MemoryRelease : public QObject {
    Q_OBJECT
public:
    using Release = std::function<void()>;

    // Without `release`, the platform's, run on a worker thread. Asks that come within
    // `settle` of each other give one release, `settle` after the last.
    explicit MemoryRelease(Release release = {},
                           std::chrono::milliseconds settle = std::chrono::seconds(2),
                           QObject* parent = nullptr);

    void follow(HomeCubit* home);

    // A step of a task: its last one (dropped, abandoned, delivered or not, recorded or
    // not) asks for a release.
    void taskProgressed(const TaskEvent& event);
    // The node's scraping flag: a node that stops scraping has gone idle.
    void scrapingChanged(bool scraping);
    // Asks for a release once the asks settle.
    void request();

private:
    Release _release;
    QTimer _settle;
    bool _scraping = false;
};

} // namespace norvane
