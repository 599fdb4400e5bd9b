#pragma once

#include <QCoroTask>
#include <QString>
#include <QTemporaryDir>

namespace norvane {
class ScrapeWorker;
}

namespace norvane::bench {

// What a scraping bench sets up before its application exists: the offscreen platform and
// the source folder unless they are set, and the web engine's processes with a home of
// their own, kept while this lives.
class ScrapingBenchSetUp {
public:
    ScrapingBenchSetUp();

private:
    QTemporaryDir _home;
};

// Runs one task to its end; a throw (which the worker never should) is reported, not
// passed on, so a measurement goes on.
QCoro::Task<void> runTask(ScrapeWorker* worker, QString type, QString url);

} // namespace norvane::bench
