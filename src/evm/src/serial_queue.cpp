#include "evm/serial_queue.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace evm {

SerialQueue::SerialQueue()
    : m_state(std::make_shared<State>()) {}

SerialQueue::LockAwaiter::LockAwaiter(std::shared_ptr<State> state)
    : m_state(std::move(state)) {}

bool SerialQueue::LockAwaiter::await_ready() noexcept {
    if (m_state->locked) {
        return false;
    }
    m_state->locked = true;
    return true;
}

void SerialQueue::LockAwaiter::await_suspend(std::coroutine_handle<> waiter) {
    m_state->waiters.push_back(waiter);
}

SerialQueue::Guard::Guard(std::shared_ptr<State> state)
    : m_state(std::move(state)) {}

SerialQueue::Guard& SerialQueue::Guard::operator=(Guard&& other) noexcept {
    if (this != &other) {
        unlock();
        m_state = std::move(other.m_state);
    }
    return *this;
}

SerialQueue::Guard::~Guard() {
    unlock();
}

void SerialQueue::Guard::unlock() {
    const std::shared_ptr<State> state = std::move(m_state);
    m_state.reset();
    if (!state) {
        return;
    }
    if (state->waiters.empty()) {
        state->locked = false;
        return;
    }
    // The lock passes straight to the next waiter, so nobody can overtake it; the waiter runs
    // from the event loop, outside the code (often a coroutine's end) that released the lock.
    Q_ASSERT(QCoreApplication::instance());
    const std::coroutine_handle<> next = state->waiters.front();
    state->waiters.pop_front();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [next] { next.resume(); }, Qt::QueuedConnection);
}

} // namespace evm
