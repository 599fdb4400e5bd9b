#pragma once

#include "core/async/task.h"
#include <exception>
#include <functional>

namespace norvane {

// Runs a task without anyone waiting for it. A failure goes to `onFailure` (or is
// dropped when none is given) instead of vanishing inside an unobserved task. A task that
// ended because its owner went away (OwnerGone) has not failed.
void startDetached(QCoro::Task<void> task, std::function<void(std::exception_ptr)> onFailure = {});

} // namespace norvane
