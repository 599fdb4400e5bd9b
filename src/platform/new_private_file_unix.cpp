#include "platform/new_private_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace norvane::platform {

namespace {

QString systemError(const QString& what) {
    return what + u": " + QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

QString writeNewPrivateFile(const QString& path, const QByteArray& bytes) {
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    if (target.exists() || target.isSymLink()) {
        return QStringLiteral("%1 exists already; choose a new file").arg(path);
    }
    const QByteArray temporary =
        QFile::encodeName(folder + u"/." + target.fileName() + u'.' +
                          QUuid::createUuid().toString(QUuid::WithoutBraces).left(8) + u".part");
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return systemError(QStringLiteral("Could not write in %1").arg(folder));
    }
    QString error;
    qsizetype done = 0;
    while (error.isEmpty() && done < bytes.size()) {
        const ssize_t written =
            ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            error = systemError(QStringLiteral("Could not write %1").arg(path));
        } else {
            done += written;
        }
    }
    if (error.isEmpty() && ::fsync(fd) != 0) {
        error = systemError(QStringLiteral("Could not write %1").arg(path));
    }
    if (::close(fd) != 0 && error.isEmpty()) {
        error = systemError(QStringLiteral("Could not write %1").arg(path));
    }
    // A link fails when the name was taken meanwhile: nothing is ever replaced.
    if (error.isEmpty() &&
        ::link(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        error = errno == EEXIST ? QStringLiteral("%1 exists already; choose a new file").arg(path)
                                : systemError(QStringLiteral("Could not write %1").arg(path));
    }
    ::unlink(temporary.constData());
    if (error.isEmpty()) {
        const int directory =
            ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (directory >= 0) {
            ::fsync(directory);
            ::close(directory);
        }
    }
    return error;
}

} // namespace norvane::platform
