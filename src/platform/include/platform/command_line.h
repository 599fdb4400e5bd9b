#pragma once

#include "platform/norvane_platform_export.h"

#include <QStringList>

namespace norvane::platform {

// The program's arguments without its name, each as UTF-8 text; an argument that is not
// strictly convertible becomes an empty text. On Windows they are taken from the
// process's command line (split by the Windows rules) rather than from argv.
NORVANE_PLATFORM_EXPORT QStringList entryPointArguments(int argc, char** argv);

} // namespace norvane::platform
