#pragma once

#include <QRect>

class QWindow;

namespace norvane::platform::first_frame_stage {

// Lets a hidden window that belongs at `placement` be shown and render its first frame
// without the user seeing it.
void enter(QWindow* window, const QRect& placement);

// Lets the user see the window at `placement`.
void leave(QWindow* window, const QRect& placement);

} // namespace norvane::platform::first_frame_stage
