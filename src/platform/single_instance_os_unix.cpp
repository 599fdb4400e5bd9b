#include "single_instance_os.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace norvane::platform::single_instance_os {

namespace {

constexpr mode_t privateMode = 0700;

// XDG_RUNTIME_DIR counts only as the folder the session made for this user: a folder this
// user owns that nobody else may enter.
bool isPrivateRuntimeFolder(const QByteArray& path) {
    struct stat info {};
    return !path.isEmpty() && stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == geteuid() && (info.st_mode & 07777) == privateMode;
}

// A folder of the user's own in the data folder, for when the session gives none (ssh
// without a login session, cron, containers). Qt's fallback, /tmp/runtime-<user>, is a
// name another user can take first. Empty when no such folder can be had.
QString privateRuntimeFolder() {
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dataFolder.isEmpty() || !QDir().mkpath(dataFolder)) {
        return {};
    }
    const QString folder = dataFolder + QStringLiteral("/runtime");
    const QByteArray path = QFile::encodeName(folder);
    if (mkdir(path.constData(), privateMode) != 0 && errno != EEXIST) {
        return {};
    }
    // Opened without following a link in its place, then checked and closed to others
    // through that descriptor.
    const int descriptor = open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        return {};
    }
    struct stat info {};
    const bool owned =
        fstat(descriptor, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
        ((info.st_mode & 07777) == privateMode || fchmod(descriptor, privateMode) == 0);
    close(descriptor);
    return owned ? folder : QString();
}

QString runtimeFolder() {
    const QByteArray given = qgetenv("XDG_RUNTIME_DIR");
    return isPrivateRuntimeFolder(given) ? QFile::decodeName(given) : privateRuntimeFolder();
}

QString inRuntimeFolder(const QString& name) {
    const QString folder = runtimeFolder();
    return folder.isEmpty() ? QString() : folder + u'/' + name;
}

} // namespace

QString lockFilePath(const QString& key) {
    return inRuntimeFolder(key + u".lock");
}

QString serverName(const QString& key) {
    return inRuntimeFolder(key + u".socket");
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
