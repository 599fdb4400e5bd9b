#include "core/logger/log_file_writes.h"

#include "platform/file_replacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace norvane {

namespace {

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Qt words a failed write to a full disk "Unknown error"; the system says what it was.
QString writeFailure(const QFile& file) {
    return errno != 0 ? systemError() : file.errorString();
}

QString writeAll(QFile& file, const QByteArray& bytes) {
    errno = 0;
    qsizetype written = 0;
    while (written < bytes.size()) {
        const qint64 step = file.write(bytes.constData() + written, bytes.size() - written);
        if (step <= 0) {
            return writeFailure(file);
        }
        written += step;
    }
    if (!file.flush()) {
        return writeFailure(file);
    }
    return {};
}

QString syncToDisk(QFile& file) {
#ifdef Q_OS_WIN
    if (::_commit(file.handle()) != 0) {
        return systemError();
    }
#else
    if (::fsync(file.handle()) != 0) {
        return systemError();
    }
#endif
    return {};
}

} // namespace

QString replaceLogFile(const QString& path, const QByteArray& bytes) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        return QStringLiteral("cannot create the folder ") + folder;
    }
    return platform::replaceFile(path, bytes);
}

QString appendToLogFile(QFile& file, const QByteArray& bytes, bool sync) {
    const qint64 before = file.size();
    QString failure = writeAll(file, bytes);
    if (failure.isEmpty() && sync) {
        failure = syncToDisk(file);
    }
    // A part written before the disk filled up goes again: the file ends where it ended.
    if (!failure.isEmpty()) {
        file.resize(before);
    }
    return failure;
}

} // namespace norvane
