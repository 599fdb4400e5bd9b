#include "platform/file_replacement.h"

#include "file_replacement_os.h"

#include <QRandomGenerator>
#include <QStringBuilder>

namespace norvane::platform {

namespace {

// Tries for a temporary name nobody else holds, against a left-over or a racing writer.
constexpr int nameAttempts = 16;

QString temporaryName(const QString& path) {
    return path % QStringLiteral(".tmp-") %
           QString::number(QRandomGenerator::system()->generate64(), 36);
}

} // namespace

FileReplacement::FileReplacement(QString path, std::optional<QFileDevice::Permissions> permissions)
    : _path(std::move(path))
    , _permissions(permissions) {}

FileReplacement::~FileReplacement() {
    discard();
}

bool FileReplacement::fail(const QString& error) {
    _failed = true;
    _error = error;
    discard();
    return false;
}

void FileReplacement::discard() {
    if (_handle != replacement::noHandle) {
        replacement::closeQuietly(_handle);
        _handle = replacement::noHandle;
    }
    if (!_temporaryPath.isEmpty()) {
        replacement::removeQuietly(_temporaryPath);
        _temporaryPath.clear();
    }
}

bool FileReplacement::open() {
    discard();
    _failed = false;
    _error.clear();
    QString error;
    for (int attempt = 0; attempt < nameAttempts; ++attempt) {
        const QString candidate = temporaryName(_path);
        if (replacement::createNew(candidate, _permissions, _handle, error)) {
            _temporaryPath = candidate;
            return true;
        }
        _handle = replacement::noHandle;
    }
    return fail(QStringLiteral("cannot create a temporary file beside it: ") % error);
}

bool FileReplacement::write(QByteArrayView bytes) {
    if (_failed || _handle == replacement::noHandle) {
        return fail(_error.isEmpty() ? QStringLiteral("the file is not open") : _error);
    }
    QString error;
    if (!replacement::writeAll(_handle, bytes, error)) {
        return fail(QStringLiteral("cannot write: ") % error);
    }
    return true;
}

bool FileReplacement::commit() {
    if (_failed || _handle == replacement::noHandle) {
        return fail(_error.isEmpty() ? QStringLiteral("the file is not open") : _error);
    }
    QString error;
    const qintptr handle = std::exchange(_handle, replacement::noHandle);
    if (!replacement::syncAndClose(handle, error)) {
        return fail(QStringLiteral("cannot save to disk: ") % error);
    }
    if (!replacement::renameOver(_temporaryPath, _path, error)) {
        return fail(QStringLiteral("cannot put it in place: ") % error);
    }
    _temporaryPath.clear();
    return true;
}

QString replaceFile(const QString& path, QByteArrayView content,
                    std::optional<QFileDevice::Permissions> permissions) {
    FileReplacement file(path, permissions);
    if (file.open() && file.write(content) && file.commit()) {
        return {};
    }
    return file.errorString();
}

} // namespace norvane::platform
