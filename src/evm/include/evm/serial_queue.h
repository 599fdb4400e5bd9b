#pragma once

#include <QtGlobal>

#include <coroutine>
#include <deque>
#include <memory>

namespace evm {

// An asynchronous first-in-first-out lock for coroutines running on the application's main
// event loop (a QCoreApplication must exist):
//
//     const SerialQueue::Guard guard = co_await queue.lock();
//     ... steps that must not overlap with another holder's ...
//
// A waiter is resumed from the event loop (never from inside the releasing code) once the
// guard before it goes away. The queue may be destroyed while guards or waiters are alive.
class SerialQueue {
    struct State {
        bool locked = false;
        std::deque<std::coroutine_handle<>> waiters;
    };

public:
    class Guard {
    public:
        Guard(Guard&& other) noexcept = default;
        Guard& operator=(Guard&& other) noexcept;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard();

        // Releases the lock now instead of at destruction.
        void unlock();
        bool ownsLock() const noexcept { return m_state != nullptr; }

    private:
        friend class SerialQueue;
        explicit Guard(std::shared_ptr<State> state);
        std::shared_ptr<State> m_state;
    };

    class LockAwaiter {
    public:
        bool await_ready() noexcept;
        void await_suspend(std::coroutine_handle<> waiter);
        Guard await_resume() noexcept { return Guard(m_state); }

    private:
        friend class SerialQueue;
        explicit LockAwaiter(std::shared_ptr<State> state);
        std::shared_ptr<State> m_state;
    };

    SerialQueue();

    [[nodiscard]] LockAwaiter lock() { return LockAwaiter(m_state); }
    bool isLocked() const noexcept { return m_state->locked; }
    qsizetype waiting() const noexcept { return qsizetype(m_state->waiters.size()); }

private:
    std::shared_ptr<State> m_state;
};

} // namespace evm
