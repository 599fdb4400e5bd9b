#include "platform/free_memory.h"

#include <malloc.h>

namespace norvane::platform {

// The process heap has no per-thread arenas to cap.
void limitAllocatorArenas() {}

void releaseFreeMemory() {
    _heapmin();
}

} // namespace norvane::platform
