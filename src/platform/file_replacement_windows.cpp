#include "file_replacement_os.h"

#include <QFile>
#include <windows.h>

namespace norvane::platform::replacement {

namespace {

const wchar_t* wide(const QString& path) {
    return reinterpret_cast<const wchar_t*>(path.utf16());
}

QString lastError() {
    return qt_error_string(static_cast<int>(GetLastError()));
}

HANDLE handleOf(qintptr handle) {
    return reinterpret_cast<HANDLE>(handle);
}

} // namespace

bool createNew(const QString& path, std::optional<QFileDevice::Permissions> permissions,
               qintptr& handle, QString& error) {
    const HANDLE file = CreateFileW(wide(path), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = lastError();
        return false;
    }
    // The folder's access list (the user's profile) already keeps others out; Qt maps
    // the owner's write bit to the read-only attribute.
    if (permissions && !permissions->testFlag(QFileDevice::WriteOwner)) {
        SetFileAttributesW(wide(path), FILE_ATTRIBUTE_READONLY);
    }
    handle = reinterpret_cast<qintptr>(file);
    return true;
}

bool writeAll(qintptr handle, QByteArrayView bytes, QString& error) {
    const char* next = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<qsizetype>(left, 1 << 30));
        DWORD written = 0;
        if (!WriteFile(handleOf(handle), next, chunk, &written, nullptr)) {
            error = lastError();
            return false;
        }
        if (written == 0) {
            error = qt_error_string(ERROR_DISK_FULL);
            return false;
        }
        next += written;
        left -= written;
    }
    return true;
}

bool syncAndClose(qintptr handle, QString& error) {
    const bool flushed = FlushFileBuffers(handleOf(handle));
    if (!flushed) {
        error = lastError();
    }
    const bool closed = CloseHandle(handleOf(handle));
    if (flushed && !closed) {
        error = lastError();
    }
    return flushed && closed;
}

void closeQuietly(qintptr handle) {
    CloseHandle(handleOf(handle));
}

bool renameOver(const QString& from, const QString& to, QString& error) {
    // Write-through: the call returns once the rename is on disk.
    if (!MoveFileExW(wide(from), wide(to), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = lastError();
        return false;
    }
    return true;
}

void removeQuietly(const QString& path) {
    SetFileAttributesW(wide(path), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(wide(path));
}

} // namespace norvane::platform::replacement
