#pragma once

#include "norvane_app_export.h"

#include <QString>
#include <optional>

namespace norvane {

// Debian's order of package versions ([epoch:]upstream[-revision]): negative when `a` is
// older than `b`, zero when they are the same version, positive when it is newer.
NORVANE_APP_EXPORT int compareDebianVersions(const QString& a, const QString& b);

// The version that the installed package wrote (a short line, as "1.0.0+6"), or nothing
// when the file is missing, unreadable, too long or holds something else.
NORVANE_APP_EXPORT std::optional<QString> readInstalledVersion(const QString& path);

// Where the installed package keeps its version: share/norvanenetwork/version beside the
// program's folder (the build tree writes one there too).
NORVANE_APP_EXPORT QString installedVersionPath();

} // namespace norvane
