// The asynchronous FIFO lock that serialises coroutines.
#include "evm_wait.h"

#include <evm/serial_queue.h>

#include <QTest>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <memory>

using namespace std::chrono_literals;
using evm::SerialQueue;

namespace {

// Holds the queue for a while, logging when it enters and leaves.
QCoro::Task<> holdFor(SerialQueue& queue, QStringList& log, QString name,
                      std::chrono::milliseconds duration) {
    const SerialQueue::Guard guard = co_await queue.lock();
    log.append(name + QStringLiteral(" in"));
    co_await QCoro::sleepFor(duration);
    log.append(name + QStringLiteral(" out"));
}

} // namespace

class EvmSerialQueueTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void holdersNeverOverlapAndKeepTheirOrder() {
        SerialQueue queue;
        QStringList log;
        // The first holder is the slowest: without the lock the others would finish first.
        QCoro::Task<> a = holdFor(queue, log, QStringLiteral("a"), 60ms);
        QCoro::Task<> b = holdFor(queue, log, QStringLiteral("b"), 10ms);
        QCoro::Task<> c = holdFor(queue, log, QStringLiteral("c"), 0ms);
        QVERIFY(queue.isLocked());
        QCOMPARE(queue.waiting(), 2);
        waitForTask(std::move(c));
        waitForTask(std::move(a));
        waitForTask(std::move(b));
        QCOMPARE(log, (QStringList{QStringLiteral("a in"), QStringLiteral("a out"),
                                   QStringLiteral("b in"), QStringLiteral("b out"),
                                   QStringLiteral("c in"), QStringLiteral("c out")}));
        QVERIFY(!queue.isLocked());
        QCOMPARE(queue.waiting(), 0);
    }

    void aFreeQueueIsTakenAtOnce() {
        SerialQueue queue;
        bool entered = false;
        auto task = [](SerialQueue& q, bool& flag) -> QCoro::Task<> {
            const SerialQueue::Guard guard = co_await q.lock();
            flag = true;
        }(queue, entered);
        QVERIFY(entered); // no trip through the event loop
        QVERIFY(!queue.isLocked());
        waitForTask(std::move(task));
    }

    void earlyUnlockAndMovedGuards() {
        SerialQueue queue;
        QStringList log;
        auto first = [](SerialQueue& q, QStringList& l) -> QCoro::Task<> {
            SerialQueue::Guard guard = co_await q.lock();
            SerialQueue::Guard moved = std::move(guard);
            l.append(QStringLiteral("moved %1 %2").arg(guard.ownsLock()).arg(moved.ownsLock()));
            moved.unlock();
            l.append(QStringLiteral("unlocked %1").arg(moved.ownsLock()));
            co_await QCoro::sleepFor(30ms);
            l.append(QStringLiteral("first done"));
        }(queue, log);
        QCoro::Task<> second = holdFor(queue, log, QStringLiteral("second"), 0ms);
        waitForTask(std::move(second));
        waitForTask(std::move(first));
        QCOMPARE(log, (QStringList{QStringLiteral("moved 0 1"), QStringLiteral("unlocked 0"),
                                   QStringLiteral("second in"), QStringLiteral("second out"),
                                   QStringLiteral("first done")}));
    }

    void waitersOutliveTheQueue() {
        auto queue = std::make_unique<SerialQueue>();
        QStringList log;
        QCoro::Task<> a = holdFor(*queue, log, QStringLiteral("a"), 20ms);
        QCoro::Task<> b = holdFor(*queue, log, QStringLiteral("b"), 0ms);
        queue.reset();
        waitForTask(std::move(a));
        waitForTask(std::move(b));
        QCOMPARE(log.size(), 4);
        QCOMPARE(log.last(), QStringLiteral("b out"));
    }
};

QTEST_GUILESS_MAIN(EvmSerialQueueTest)
#include "evm_serial_queue_test.moc"
