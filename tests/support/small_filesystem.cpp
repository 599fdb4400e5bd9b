/*
 * Mounts a size-limited tmpfs on a temporary folder and fills it until writes fail for lack of
 * space. The constructor settles whether the mount exists, and the destructor undoes only a mount
 * that succeeded. fill() and freeSpace() work on the same filler file.
 */
#include "small_filesystem.h"

#include <QFile>
#include <QProcess>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace norvane::test {

namespace {

const QString fillerName = QStringLiteral(".filler");

// The command's exit code and what it said, or -1 when it did not run.
std::pair<int, QString> run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(10000) || !process.waitForFinished(30000)) {
        return {-1, process.errorString()};
    }
    return {process.exitCode(), QString::fromLocal8Bit(process.readAll()).trimmed()};
}

} // namespace

SmallFilesystem::SmallFilesystem(qint64 bytes) {
    if (!_folder.isValid()) {
        _skipReason = QStringLiteral("no temporary folder for the mount point");
        return;
    }
    const auto [code, output] = run(
        QStringLiteral("mount"),
        {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
         QStringLiteral("size=%1,mode=0755").arg(bytes), QStringLiteral("tmpfs"), _folder.path()});
    // A mount program that could not run gives -1 and counts as not mounted too.
    _mounted = code == 0;
    if (!_mounted) {
        _skipReason = QStringLiteral("mounting a small tmpfs is not permitted here: ") + output;
    }
}

SmallFilesystem::~SmallFilesystem() {
    if (_mounted) {
        // The lazy option detaches the mount even while files on it are open. It has to go before
        // _folder removes the mount point.
        run(QStringLiteral("umount"), {QStringLiteral("-l"), _folder.path()});
    }
}

// Call it only when mounted() is true: on a plain folder it would fill the disk beneath.
bool SmallFilesystem::fill() {
    const QByteArray name = QFile::encodeName(filePath(fillerName));
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const QByteArray chunk(4096, 'f');
    bool full = false;
    for (;;) {
        const ssize_t written = ::write(fd, chunk.constData(), static_cast<size_t>(chunk.size()));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // Another error, such as an I/O error, also ends the loop but returns false.
            full = written < 0 && errno == ENOSPC;
            break;
        }
    }
    // What a page no longer holds, byte by byte.
    while (full && ::write(fd, "f", 1) == 1) {
    }
    ::close(fd);
    return full;
}

void SmallFilesystem::freeSpace() {
    QFile::remove(filePath(fillerName));
}

} // namespace norvane::test
