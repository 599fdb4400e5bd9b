#include "platform/window_theme.h"

namespace norvane::platform {

// The desktop's window manager draws the title bar in the desktop's theme.
void WindowTheme::follow(QWindow*) {}

} // namespace norvane::platform
