#pragma once

#include "platform/norvane_platform_export.h"

#include <QFileDevice>
#include <QString>

namespace norvane::platform {

// The permissions of a file as its owner, group and others have them. On Windows they
// are read from the file's access list; Qt's default there looks only at the read-only
// attribute and so reports every file as readable by everyone.
NORVANE_PLATFORM_EXPORT QFileDevice::Permissions filePermissions(const QString& path);

} // namespace norvane::platform
