#pragma once

#include <QCoroTask>
#include <QString>

namespace norvane {
class ScrapeWorker;
}

namespace norvane::bench {

// Runs one task to its end; a throw (which the worker never should) is reported, not
// passed on, so a measurement goes on.
QCoro::Task<void> runTask(ScrapeWorker* worker, QString type, QString url);

} // namespace norvane::bench
