#include "first_frame_stage.h"

#include <QWindow>

// windows.h comes first: the other system headers build on it.
#include <windows.h>

#include <dwmapi.h>

namespace norvane::platform::first_frame_stage {

namespace {

// A cloaked window is shown and renders as usual, but the desktop window manager does
// not draw it on the screen.
void setCloaked(QWindow* window, bool cloaked) {
    const BOOL value = cloaked ? TRUE : FALSE;
    DwmSetWindowAttribute(reinterpret_cast<HWND>(window->winId()), DWMWA_CLOAK, &value,
                          sizeof(value));
}

// Windows places a window by its client area, but the placement is meant for the outer
// frame: the client area is what the frame leaves inside it. The margins are known once
// the native window exists.
void placeFrame(QWindow* window, const QRect& placement) {
    window->setGeometry(placement.marginsRemoved(window->frameMargins()));
}

} // namespace

void enter(QWindow* window, const QRect& placement) {
    setCloaked(window, true);
    placeFrame(window, placement);
}

void leave(QWindow* window, const QRect&) {
    setCloaked(window, false);
}

} // namespace norvane::platform::first_frame_stage
