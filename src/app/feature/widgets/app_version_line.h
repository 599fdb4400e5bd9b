#pragma once

#include <QString>

namespace norvane {

// The version line: "Version: " followed by the version, "+" and the build number
// ("Version: 1.0.0+5"; with no build number nothing follows the "+").
QString appVersionLine(const QString& version, const QString& buildNumber);
// The line of the running program, from its package information.
QString currentAppVersionLine();

} // namespace norvane
