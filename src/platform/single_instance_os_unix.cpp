#include "single_instance_os.h"

#include <QStandardPaths>

namespace norvane::platform::single_instance_os {

namespace {

// The user's runtime folder (XDG_RUNTIME_DIR): owned by the user and closed to others.
QString runtimeFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

} // namespace

QString lockFilePath(const QString& key) {
    return runtimeFolder() + u'/' + key + u".lock";
}

QString serverName(const QString& key) {
    return runtimeFolder() + u'/' + key + u".socket";
}

// X11 and Wayland leave it to the window manager, which judges the running instance's
// own request.
void allowToTakeForeground(QLocalSocket&) {}

} // namespace norvane::platform::single_instance_os
