#include "file_replacement_os.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace norvane::platform::replacement {

namespace {

QString systemError(int code) {
    return qt_error_string(code);
}

mode_t modeOf(QFileDevice::Permissions permissions) {
    mode_t mode = 0;
    const std::pair<QFileDevice::Permission, mode_t> bits[] = {
        {QFileDevice::ReadOwner, S_IRUSR},  {QFileDevice::WriteOwner, S_IWUSR},
        {QFileDevice::ExeOwner, S_IXUSR},   {QFileDevice::ReadGroup, S_IRGRP},
        {QFileDevice::WriteGroup, S_IWGRP}, {QFileDevice::ExeGroup, S_IXGRP},
        {QFileDevice::ReadOther, S_IROTH},  {QFileDevice::WriteOther, S_IWOTH},
        {QFileDevice::ExeOther, S_IXOTH}};
    for (const auto& [permission, bit] : bits) {
        if (permissions.testFlag(permission)) {
            mode |= bit;
        }
    }
    return mode;
}

} // namespace

bool createNew(const QString& path, std::optional<QFileDevice::Permissions> permissions,
               qintptr& handle, QString& error) {
    const mode_t mode = permissions ? modeOf(*permissions) : 0666;
    int fd = -1;
    do {
        fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = systemError(errno);
        return false;
    }
    // The umask may have taken bits away; asked-for permissions are set as they are.
    if (permissions && ::fchmod(fd, mode) != 0) {
        error = systemError(errno);
        ::close(fd);
        ::unlink(QFile::encodeName(path).constData());
        return false;
    }
    handle = fd;
    return true;
}

bool writeAll(qintptr handle, QByteArrayView bytes, QString& error) {
    const char* next = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(static_cast<int>(handle), next, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = systemError(errno);
            return false;
        }
        if (written == 0) {
            error = systemError(ENOSPC);
            return false;
        }
        next += written;
        left -= written;
    }
    return true;
}

bool syncAndClose(qintptr handle, QString& error) {
    const int fd = static_cast<int>(handle);
    if (::fsync(fd) != 0) {
        error = systemError(errno);
        ::close(fd);
        return false;
    }
    // close() can report a deferred write error (network file systems); EINTR leaves
    // the descriptor closed on Linux, so it is not retried.
    if (::close(fd) != 0 && errno != EINTR) {
        error = systemError(errno);
        return false;
    }
    return true;
}

void closeQuietly(qintptr handle) {
    ::close(static_cast<int>(handle));
}

bool renameOver(const QString& from, const QString& to, QString& error) {
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        error = systemError(errno);
        return false;
    }
    // The new name is durable only once the folder that holds it is on disk.
    const QByteArray folder = QFile::encodeName(QFileInfo(to).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = systemError(errno);
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    const int syncError = errno;
    ::close(fd);
    if (!synced && syncError != EINVAL) { // EINVAL: a file system that cannot sync folders
        error = systemError(syncError);
        return false;
    }
    return true;
}

void removeQuietly(const QString& path) {
    ::unlink(QFile::encodeName(path).constData());
}

} // namespace norvane::platform::replacement
