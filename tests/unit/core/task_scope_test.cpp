// The waits of an owner's coroutines: results and errors pass through, and when the owner
// goes every pending wait ends at once, while the work it waited for runs on to its end
// and resumes nobody.
#include "core/async/detached.h"
#include "core/async/task_scope.h"

#include <QCoroTimer>
#include <QTest>
#include <memory>
#include <stdexcept>

using namespace norvane;
using namespace std::chrono_literals;

namespace {

// Marks the end of a coroutine frame, however the frame ends.
struct EndMark {
    bool& ended;
    ~EndMark() { ended = true; }
};

// Another object's work: answers after a delay.
QCoro::Task<int> answerLater(std::chrono::milliseconds delay, bool& finished) {
    co_await QCoro::sleepFor(delay);
    finished = true;
    co_return 42;
}

QCoro::Task<int> failLater(std::chrono::milliseconds delay) {
    co_await QCoro::sleepFor(delay);
    throw std::runtime_error("refused");
}

QCoro::Task<int> answerNow() {
    co_return 7;
}

// The text of the task's exception (QCoro::waitFor would wait for ever on one).
QCoro::Task<QString> failureOf(QCoro::Task<int> task) {
    try {
        co_await task;
    } catch (const std::exception& e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return QString();
}

class Owner {
public:
    QCoro::Task<void> sleepThenCount(std::chrono::milliseconds delay, bool& ended) {
        const EndMark mark{ended};
        TaskScope::Sleep sleeping = _waits.sleep(delay);
        co_await sleeping;
        ++_resumes;
    }

    QCoro::Task<int> relayThenCount(QCoro::Task<int> task, bool& ended) {
        const EndMark mark{ended};
        auto waiting = _waits.wait(std::move(task));
        const int answer = co_await waiting;
        ++_resumes;
        co_return answer;
    }

    int resumes() const { return _resumes; }

private:
    int _resumes = 0;
    TaskScope _waits;
};

} // namespace

class TaskScopeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aSleepEndsAfterItsDuration() {
        Owner owner;
        bool ended = false;
        startDetached(owner.sleepThenCount(300ms, ended));
        QTest::qWait(100);
        QVERIFY(!ended);
        QCOMPARE(owner.resumes(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(ended, 2000);
        QCOMPARE(owner.resumes(), 1);
    }

    void aWaitPassesTheResultOrTheError() {
        Owner owner;
        bool ended = false;
        bool finished = false;
        QCOMPARE(QCoro::waitFor(owner.relayThenCount(answerLater(50ms, finished), ended)), 42);
        QVERIFY(finished);
        // A task that had already finished.
        QCOMPARE(QCoro::waitFor(owner.relayThenCount(answerNow(), ended)), 7);
        QCOMPARE(owner.resumes(), 2);

        ended = false;
        QCOMPARE(QCoro::waitFor(failureOf(owner.relayThenCount(failLater(20ms), ended))),
                 u"refused"_qs);
        QVERIFY(ended);
        QCOMPARE(owner.resumes(), 2);
    }

    void theOwnerGoingEndsEveryWaitAndTheWorkRunsOnToNobody() {
        auto owner = std::make_unique<Owner>();
        bool sleepEnded = false;
        bool relayEnded = false;
        bool workFinished = false;
        bool failed = false;
        const auto onFailure = [&failed](std::exception_ptr) {
            failed = true;
        };
        startDetached(owner->sleepThenCount(200ms, sleepEnded), onFailure);
        startDetached(
            [](Owner& o, bool& finished, bool& ended) -> QCoro::Task<void> {
                co_await o.relayThenCount(answerLater(200ms, finished), ended);
            }(*owner, workFinished, relayEnded),
            onFailure);
        QVERIFY(!sleepEnded && !relayEnded);

        owner.reset();
        // Both coroutines ended with their owner, and neither counts as failed.
        QVERIFY(sleepEnded && relayEnded);
        QVERIFY(!failed);

        // The timer went with the wait; the other object's work finishes and its result
        // goes nowhere (under the sanitizers, a resume into the owner would be reported).
        QTRY_VERIFY_WITH_TIMEOUT(workFinished, 2000);
        QTest::qWait(300);
        QVERIFY(!failed);
    }
};

QTEST_GUILESS_MAIN(TaskScopeTest)
#include "task_scope_test.moc"
