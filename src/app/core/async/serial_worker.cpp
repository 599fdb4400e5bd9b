#include "core/async/serial_worker.h"

#include <QCoreApplication>
#include <QList>
#include <QMutex>
#include <QThreadPool>

namespace norvane {

namespace {

QMutex lastingLock;
QList<QThreadPool*>& lastingWorkers() {
    static QList<QThreadPool*> workers;
    return workers;
}

void waitForLastingWorkers() {
    const QMutexLocker locker(&lastingLock);
    for (QThreadPool* pool : std::as_const(lastingWorkers())) {
        pool->waitForDone();
    }
}

} // namespace

QThreadPool* newSerialWorker() {
    auto* pool = new QThreadPool();
    pool->setMaxThreadCount(1);
    pool->setExpiryTimeout(-1);
    return pool;
}

QThreadPool* newLastingSerialWorker() {
    QThreadPool* pool = newSerialWorker();
    const QMutexLocker locker(&lastingLock);
    if (lastingWorkers().isEmpty()) {
        qAddPostRoutine(&waitForLastingWorkers);
    }
    lastingWorkers().append(pool);
    return pool;
}

} // namespace norvane
