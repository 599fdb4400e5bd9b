#pragma once

#include "platform/norvane_platform_export.h"

#include <QByteArray>
#include <QString>

namespace norvane::platform {

// Writes `bytes` as a new file at `path`, readable by its owner alone (0600), and only if
// nothing is there yet: all of it or nothing, synced before it appears under its name, so
// a full disk or a crash never leaves half a file and an existing file is never replaced.
// Empty when done, otherwise why not.
NORVANE_PLATFORM_EXPORT QString writeNewPrivateFile(const QString& path, const QByteArray& bytes);

} // namespace norvane::platform
