#include "platform/file_permissions.h"

#include <QFileInfo>

namespace norvane::platform {

QFileDevice::Permissions filePermissions(const QString& path) {
    return QFileInfo(path).permissions();
}

} // namespace norvane::platform
