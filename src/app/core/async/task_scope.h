#pragma once

// Hidden from moc, like QCoro's task type.
#ifndef Q_MOC_RUN

#include "core/async/task.h"
#include <QTimer>
#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace norvane {

// Thrown out of a wait whose scope ended while it waited. Not a std::exception on purpose:
// the error handlers of the owner's coroutines (which catch std::exception) let it pass, so
// the coroutine unwinds to its end without acting on its owner.
struct OwnerGone {};

// The waits of one owner's coroutines. The owner keeps the scope as a member and sends
// every wait of its coroutines through it. When the scope goes, with its owner, each wait
// still pending ends at once by throwing OwnerGone: no coroutine of the owner is resumed
// into it later, and none stays suspended for ever.
//
//     TaskScope::Sleep settling = _waits.sleep(delay);
//     co_await settling;
//     auto answering = _waits.wait(other->call());
//     const Answer answer = co_await answering;
//
// A wait is named before it is awaited, as GCC 12 wants of awaiters. A scope lives on its
// owner's thread.
class TaskScope {
public:
    class Sleep;
    template <typename T> class TaskWait;

    TaskScope() = default;
    TaskScope(const TaskScope&) = delete;
    TaskScope& operator=(const TaskScope&) = delete;
    ~TaskScope();

    // Waits `duration` on a timer of the wait's own, which goes with the wait.
    [[nodiscard]] Sleep sleep(std::chrono::milliseconds duration);
    // The task's result (or its exception). The task is another object's work: when the
    // scope ends first, the task runs on to its own end and its result is dropped.
    template <typename T> [[nodiscard]] TaskWait<T> wait(QCoro::Task<T> task);

private:
    // One wait, held on the heap by its awaiter (which the compiler may copy) and by
    // whatever completes it, so it stays in place while its coroutine is suspended.
    struct Pending {
        explicit Pending(TaskScope* owner)
            : scope(owner) {}
        Pending(const Pending&) = delete;
        Pending& operator=(const Pending&) = delete;
        ~Pending() {
            if (handle && scope) {
                scope->discharge(this);
            }
        }

        // True (and the wait over) when the scope is already ending.
        bool endedBeforeStart() {
            ended = scope->_ending;
            return ended;
        }
        void suspend(std::coroutine_handle<> awaiting) {
            handle = awaiting;
            scope->_pending.push_back(this);
        }
        // The wait is over: its coroutine goes on.
        void complete() {
            scope->discharge(this);
            std::exchange(handle, {}).resume();
        }
        // The scope ends: the coroutine unwinds with OwnerGone.
        void end() {
            ended = true;
            scope = nullptr;
            std::exchange(handle, {}).resume();
        }
        void throwIfEnded() const {
            if (ended) {
                throw OwnerGone{};
            }
        }

        TaskScope* scope;
        std::coroutine_handle<> handle;
        bool ended = false;
    };

    void discharge(Pending* pending);

    std::vector<Pending*> _pending;
    bool _ending = false;
};

class TaskScope::Sleep {
public:
    bool await_ready() const { return _pending->endedBeforeStart(); }
    void await_suspend(std::coroutine_handle<> awaiting) const {
        _pending->suspend(awaiting);
        QTimer& timer = _pending->timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &timer,
                         [pending = _pending.get()] { pending->complete(); });
        timer.start(_duration);
    }
    void await_resume() const { _pending->throwIfEnded(); }

private:
    friend class TaskScope;
    struct Timed : Pending {
        using Pending::Pending;
        QTimer timer;
    };

    Sleep(TaskScope& scope, std::chrono::milliseconds duration)
        : _pending(std::make_shared<Timed>(&scope))
        , _duration(duration) {}

    std::shared_ptr<Timed> _pending;
    std::chrono::milliseconds _duration;
};

template <typename T> class TaskScope::TaskWait {
    struct Done {};
    using Value = std::conditional_t<std::is_void_v<T>, Done, T>;
    struct Relayed : Pending {
        Relayed(TaskScope* scope, QCoro::Task<T> awaited)
            : Pending(scope)
            , task(std::move(awaited)) {}
        QCoro::Task<T> task;
        std::variant<std::monostate, Value, std::exception_ptr> result;
    };

public:
    bool await_ready() const { return _pending->endedBeforeStart(); }
    bool await_suspend(std::coroutine_handle<> awaiting) const {
        relay(std::move(_pending->task), _pending);
        if (_pending->result.index() != 0) {
            // The task had already finished.
            return false;
        }
        _pending->suspend(awaiting);
        return true;
    }
    T await_resume() const {
        _pending->throwIfEnded();
        if (auto* failure = std::get_if<std::exception_ptr>(&_pending->result)) {
            std::rethrow_exception(*failure);
        }
        if constexpr (!std::is_void_v<T>) {
            return std::move(std::get<Value>(_pending->result));
        }
    }

private:
    friend class TaskScope;
    TaskWait(TaskScope& scope, QCoro::Task<T> task)
        : _pending(std::make_shared<Relayed>(&scope, std::move(task))) {}

    // Awaits the task in a frame of its own, so the task never resumes the waiting
    // coroutine itself: once the scope has ended, the result goes nowhere.
    static QCoro::Task<void> relay(QCoro::Task<T> task, std::shared_ptr<Relayed> pending) {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
                pending->result.template emplace<Value>();
            } else {
                Value value = co_await task;
                pending->result.template emplace<Value>(std::move(value));
            }
        } catch (...) {
            pending->result.template emplace<std::exception_ptr>(std::current_exception());
        }
        if (pending->handle) {
            pending->complete();
        }
    }

    std::shared_ptr<Relayed> _pending;
};

template <typename T> TaskScope::TaskWait<T> TaskScope::wait(QCoro::Task<T> task) {
    return TaskWait<T>(*this, std::move(task));
}

} // namespace norvane

#endif // Q_MOC_RUN
