#pragma once

#include "core/async/task.h"

#include <chrono>

namespace norvane {

// Waits the whole duration, never less: a precise timer, where Qt's default coarse timers
// may fire up to 5% early.
QCoro::Task<void> fixedWait(std::chrono::milliseconds duration);

} // namespace norvane
