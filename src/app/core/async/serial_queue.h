#pragma once

#include <deque>
// Hidden from moc, whose parser does not read C++20 concepts.
#ifndef Q_MOC_RUN
#include <coroutine>
#endif

namespace norvane {

// A first-in, first-out lock for coroutines on one thread: `auto guard = co_await
// queue.lock();` waits until every earlier holder has released its guard. Used where
// asynchronous steps must not interleave (whole-file rewrites, store operations).
class SerialQueue {
public:
    class Guard {
    public:
        explicit Guard(SerialQueue* queue)
            : _queue(queue) {}
        Guard(Guard&& other) noexcept
            : _queue(other._queue) {
            other._queue = nullptr;
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        Guard& operator=(Guard&&) = delete;
        ~Guard() {
            if (_queue) {
                _queue->release();
            }
        }

    private:
        SerialQueue* _queue;
    };

    class LockAwaiter {
    public:
        explicit LockAwaiter(SerialQueue& queue)
            : _queue(queue) {}
        bool await_ready() noexcept {
            if (_queue._held) {
                return false;
            }
            _queue._held = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> waiter) { _queue._waiters.push_back(waiter); }
        Guard await_resume() noexcept { return Guard(&_queue); }

    private:
        SerialQueue& _queue;
    };

    SerialQueue() = default;
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    LockAwaiter lock() { return LockAwaiter(*this); }
    bool isHeld() const { return _held; }

private:
    void release();

    bool _held = false;
    std::deque<std::coroutine_handle<>> _waiters;
};

} // namespace norvane
