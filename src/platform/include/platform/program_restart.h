#pragma once

#include "platform/norvane_platform_export.h"

#include <QString>
#include <QStringList>

namespace norvane::platform {

// Runs `program` (a path) with `arguments` in place of this process, once everything of
// the old one has ended. On Unix the process image is replaced (same process id, so a
// service manager keeps following it) and this returns only when that failed; on
// Windows the new process is started and this returns true. False with `error` set
// when the program could not be started.
NORVANE_PLATFORM_EXPORT bool restartAs(const QString& program, const QStringList& arguments,
                                       QString* error);

} // namespace norvane::platform
