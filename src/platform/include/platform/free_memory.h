#pragma once

#include "platform/norvane_platform_export.h"

namespace norvane::platform {

// Caps the allocator's arenas at two. A thread otherwise gets an arena of its own, which
// keeps what it freed long after the thread has gone quiet. Call first thing in main,
// before any thread exists.
NORVANE_PLATFORM_EXPORT void limitAllocatorArenas();

// Hands the allocator's free pages back to the system. Takes a few milliseconds on a large
// heap and holds the allocator's locks meanwhile: call it off the UI thread.
NORVANE_PLATFORM_EXPORT void releaseFreeMemory();

} // namespace norvane::platform
