#pragma once

#include "platform/norvane_platform_export.h"

namespace norvane::platform {

// Gives a program without a console of its own the console it was started from, so that
// its output appears there; under a debugger without one, a new console. Where programs
// inherit their terminal anyway, nothing to do.
NORVANE_PLATFORM_EXPORT void attachParentConsole();

} // namespace norvane::platform
