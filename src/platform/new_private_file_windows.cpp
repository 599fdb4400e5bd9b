#include "platform/new_private_file.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <windows.h>

namespace norvane::platform {

QString writeNewPrivateFile(const QString& path, const QByteArray& bytes) {
    const QFileInfo target(path);
    if (target.exists()) {
        return QStringLiteral("%1 exists already; choose a new file").arg(path);
    }
    const QString temporary = QDir::toNativeSeparators(
        target.absolutePath() + u"/." + target.fileName() + u'.' +
        QUuid::createUuid().toString(QUuid::WithoutBraces).left(8) + u".part");
    // The folder's own access rules apply; a file in the user's profile is the user's.
    const HANDLE file = CreateFileW(reinterpret_cast<LPCWSTR>(temporary.utf16()), GENERIC_WRITE, 0,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return QStringLiteral("Could not write in %1").arg(target.absolutePath());
    }
    bool written = true;
    qsizetype done = 0;
    while (written && done < bytes.size()) {
        DWORD count = 0;
        written = WriteFile(file, bytes.constData() + done,
                            static_cast<DWORD>(std::min<qsizetype>(bytes.size() - done, 1 << 20)),
                            &count, nullptr) &&
                  count > 0;
        done += count;
    }
    written = written && FlushFileBuffers(file);
    CloseHandle(file);
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the name was taken meanwhile.
    const QString native = QDir::toNativeSeparators(target.absoluteFilePath());
    if (written &&
        !MoveFileExW(reinterpret_cast<LPCWSTR>(temporary.utf16()),
                     reinterpret_cast<LPCWSTR>(native.utf16()), MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(reinterpret_cast<LPCWSTR>(temporary.utf16()));
        return QStringLiteral("Could not write %1 (it may exist already)").arg(path);
    }
    if (!written) {
        DeleteFileW(reinterpret_cast<LPCWSTR>(temporary.utf16()));
        return QStringLiteral("Could not write %1").arg(path);
    }
    return {};
}

} // namespace norvane::platform
