#include "core/async/serial_worker.h"

#include <QThreadPool>

namespace norvane {

QThreadPool* newSerialWorker() {
    auto* pool = new QThreadPool();
    pool->setMaxThreadCount(1);
    pool->setExpiryTimeout(-1);
    return pool;
}

} // namespace norvane
