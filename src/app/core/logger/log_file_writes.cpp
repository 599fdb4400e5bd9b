#include "core/logger/log_file_writes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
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

// A rename is durable once the folder that holds the name is synced.
QString syncFolder(const QString& folder) {
#ifdef Q_OS_WIN
    Q_UNUSED(folder);
#else
    const int handle = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (handle < 0) {
        return systemError();
    }
    const bool synced = ::fsync(handle) == 0;
    const QString failure = synced ? QString() : systemError();
    ::close(handle);
    return failure;
#endif
    return {};
}

} // namespace

QString replaceLogFile(const QString& path, const QByteArray& bytes) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        return QStringLiteral("cannot create the folder ") + folder;
    }
    QTemporaryFile temporary(path + QStringLiteral(".XXXXXX"));
    if (!temporary.open()) {
        return temporary.errorString();
    }
    QString failure = writeAll(temporary, bytes);
    if (failure.isEmpty()) {
        failure = syncToDisk(temporary);
    }
    if (failure.isEmpty() && temporary.size() != bytes.size()) {
        failure = QStringLiteral("the new file is shorter than what was written");
    }
    if (!failure.isEmpty()) {
        return failure; // the temporary file removes itself
    }
    temporary.close();
    // QFile::rename refuses to replace an existing file; the system's rename replaces it
    // in one step.
#ifdef Q_OS_WIN
    if (!::MoveFileExW(reinterpret_cast<const wchar_t*>(temporary.fileName().utf16()),
                       reinterpret_cast<const wchar_t*>(path.utf16()),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return QStringLiteral("cannot rename the new file over ") + path;
    }
#else
    if (std::rename(QFile::encodeName(temporary.fileName()).constData(),
                    QFile::encodeName(path).constData()) != 0) {
        return systemError();
    }
#endif
    temporary.setAutoRemove(false);
    return syncFolder(folder);
}

QString appendToLogFile(QFile& file, const QByteArray& bytes, bool sync) {
    QString failure = writeAll(file, bytes);
    if (failure.isEmpty() && sync) {
        failure = syncToDisk(file);
    }
    return failure;
}

} // namespace norvane
