#include "platform/file_permissions.h"

#include <QFileInfo>

// Qt's switch for reading NTFS access lists in permission checks: off unless raised.
extern Q_CORE_EXPORT int qt_ntfs_permission_lookup;

namespace norvane::platform {

namespace {

// Raises the switch for the guard's life. The switch is a counter, so nesting is fine.
class NtfsPermissionLookup {
public:
    NtfsPermissionLookup() { ++qt_ntfs_permission_lookup; }
    ~NtfsPermissionLookup() { --qt_ntfs_permission_lookup; }
    NtfsPermissionLookup(const NtfsPermissionLookup&) = delete;
    NtfsPermissionLookup& operator=(const NtfsPermissionLookup&) = delete;
};

} // namespace

QFileDevice::Permissions filePermissions(const QString& path) {
    const NtfsPermissionLookup lookup;
    // A fresh QFileInfo inside the guard: permissions are read when first asked for.
    return QFileInfo(path).permissions();
}

} // namespace norvane::platform
