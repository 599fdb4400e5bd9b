#pragma once

#include "core/async/task.h"

namespace norvane {

// Closes the remote log connection when the user closes the window.
class MyWindowListener {
public:
    static QCoro::Task<bool> onWindowClose();
};

} // namespace norvane
