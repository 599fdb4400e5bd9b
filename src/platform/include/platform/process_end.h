#pragma once

#include "platform/norvane_platform_export.h"

#include <QtGlobal>

namespace norvane::platform {

// Whether the process `pid` has ended (a process that ended but was not yet reaped by
// its parent counts as ended).
NORVANE_PLATFORM_EXPORT bool processHasEnded(qint64 pid);

} // namespace norvane::platform
