#include "core/async/serial_queue.h"

#include <QTimer>

namespace norvane {

void SerialQueue::release() {
    if (_waiters.empty()) {
        _held = false;
        return;
    }
    // The lock passes straight to the next waiter; it resumes from the event loop so
    // a long queue never nests resumptions on the stack.
    const auto next = _waiters.front();
    _waiters.pop_front();
    QTimer::singleShot(0, [next] { next.resume(); });
}

} // namespace norvane
