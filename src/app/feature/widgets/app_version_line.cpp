#include "feature/widgets/app_version_line.h"

#include "platform/package_info.h"

namespace norvane {

QString appVersionLine(const QString& version, const QString& buildNumber) {
    return QStringLiteral("Version: ") % version % u'+' % buildNumber;
}

QString currentAppVersionLine() {
    return appVersionLine(platform::PackageInfo::version(), platform::PackageInfo::buildNumber());
}

} // namespace norvane
