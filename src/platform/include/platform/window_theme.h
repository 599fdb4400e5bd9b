#pragma once

#include "platform/norvane_platform_export.h"

class QWindow;

namespace norvane::platform {

// Keeps the title bar of a window dark or light as the user's app theme asks, also when
// the user changes it. Where the window manager draws title bars itself, nothing to do.
class NORVANE_PLATFORM_EXPORT WindowTheme {
public:
    static void follow(QWindow* window);
};

} // namespace norvane::platform
