#include "core/async/task_scope.h"

#include <algorithm>

namespace norvane {

TaskScope::~TaskScope() {
    _ending = true;
    // Each coroutine unwinds before the next wait ends; a wait it starts meanwhile ends
    // before it begins.
    while (!_pending.empty()) {
        Pending* pending = _pending.back();
        _pending.pop_back();
        pending->end();
    }
}

TaskScope::Sleep TaskScope::sleep(std::chrono::milliseconds duration) {
    return Sleep(*this, duration);
}

void TaskScope::discharge(Pending* pending) {
    const auto found = std::find(_pending.begin(), _pending.end(), pending);
    if (found != _pending.end()) {
        _pending.erase(found);
    }
}

} // namespace norvane
