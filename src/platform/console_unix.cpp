#include "platform/console.h"

namespace norvane::platform {

// A program started from a terminal writes to it already.
void attachParentConsole() {}

} // namespace norvane::platform
