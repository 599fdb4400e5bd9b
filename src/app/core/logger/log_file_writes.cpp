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

QString writeAll(QFile& file, const QByteArray& bytes) {
    qsizetype written = 0;
    while (written < bytes.size()) {
        const qint64 step = file.write(bytes.constData() + written, bytes.size() - written);
        if (step <= 0) {
            return file.errorString();
        }
        written += step;
    }
    if (!file.flush()) {
        return file.errorString();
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
    QString failure = writeAll(file, bytes);
    if (failure.isEmpty() && sync) {
        failure = syncToDisk(file);
    }
    return failure;
}

} // namespace norvane
