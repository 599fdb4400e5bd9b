#include "platform/package_info.h"

namespace norvane::platform {

QString PackageInfo::productVersion() {
    return QStringLiteral(NORVANE_PRODUCT_VERSION);
}

} // namespace norvane::platform
