#include "platform/package_info.h"

namespace norvane::platform {

QString PackageInfo::version() {
    return split(productVersion()).version;
}

QString PackageInfo::buildNumber() {
    return split(productVersion()).buildNumber;
}

PackageInfo::Parts PackageInfo::split(const QString& productVersion) {
    const qsizetype plus = productVersion.indexOf(u'+');
    if (plus < 0) {
        return {productVersion, {}};
    }
    return {productVersion.left(plus), productVersion.mid(plus + 1)};
}

} // namespace norvane::platform
