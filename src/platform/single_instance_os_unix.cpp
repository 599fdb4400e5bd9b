#include "single_instance_os.h"

#include <QLocalSocket>
#include <QStandardPaths>
#include <sys/socket.h>
#include <unistd.h>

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

// The socket's folder is closed to others already; the peer's credentials make sure.
bool peerIsThisUser(const QLocalSocket& connection) {
    const auto descriptor = static_cast<int>(connection.socketDescriptor());
    if (descriptor < 0) {
        return false;
    }
#ifdef SO_PEERCRED
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
        return false;
    }
    return credentials.uid == geteuid();
#else
    uid_t user = 0;
    gid_t group = 0;
    return getpeereid(descriptor, &user, &group) == 0 && user == geteuid();
#endif
}

} // namespace norvane::platform::single_instance_os
