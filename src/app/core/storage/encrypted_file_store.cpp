#include "core/storage/encrypted_file_store.h"

#include "core/error/norvane_error.h"
#include "core/storage/store_file_format.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <cstdio>

namespace norvane {

EncryptedFileStore::EncryptedFileStore(QString filePath, MasterKeyProvider keys)
    : _filePath(std::move(filePath))
    , _keys(std::move(keys)) {}

EncryptedFileStore& EncryptedFileStore::shared() {
    static EncryptedFileStore store = [] {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        return EncryptedFileStore(folder + u"/secure_storage.bin",
                                  MasterKeyProvider(folder + u"/secure_storage.key",
                                                    MasterKeyProvider::backendFromEnvironment()));
    }();
    return store;
}

QCoro::Task<void> EncryptedFileStore::load() {
    if (_loaded) {
        if (!_loadFailure.isEmpty()) {
            throw NorvaneError(_loadFailure);
        }
        co_return;
    }
    const QByteArray key = co_await _keys.key();
    _loaded = true;
    QFile file(_filePath);
    if (!file.exists()) {
        co_return;
    }
    try {
        if (!file.open(QIODevice::ReadOnly)) {
            throw NorvaneError(file.errorString());
        }
        _values = storeFile::decode(key, file.readAll());
    } catch (const std::exception& e) {
        _loadFailure = QStringLiteral("The secure store cannot be read: ") % errorText(e);
        throw NorvaneError(_loadFailure);
    }
}

QCoro::Task<void> EncryptedFileStore::prepareForWrite() {
    try {
        co_await load();
    } catch (const NorvaneError&) {
        if (_loadFailure.isEmpty()) {
            throw; // the key itself is unavailable: nothing can be written
        }
        const QString backup =
            _filePath + u".unreadable-" +
            QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
        if (!QFile::rename(_filePath, backup)) {
            throw NorvaneError(
                QStringLiteral("The unreadable secure store could not be kept aside as ") % backup);
        }
        std::fprintf(stdout, "🔐 The secure store could not be read; it was kept as %s\n",
                     qUtf8Printable(backup));
        std::fflush(stdout);
        _loadFailure.clear();
        _values.clear();
    }
}

QCoro::Task<void> EncryptedFileStore::save() {
    const QByteArray key = co_await _keys.key();
    const QByteArray sealed = storeFile::encode(key, _values);
    QDir().mkpath(QFileInfo(_filePath).absolutePath());
    QSaveFile file(_filePath);
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(sealed) != sealed.size() || !file.commit()) {
        throw NorvaneError(QStringLiteral("Cannot write the secure store: ") % file.errorString());
    }
}

QCoro::Task<std::optional<QString>> EncryptedFileStore::read(QString key) {
    const auto guard = co_await _queue.lock();
    co_await load();
    const auto found = _values.constFind(key);
    if (found == _values.constEnd()) {
        co_return std::nullopt;
    }
    co_return *found;
}

QCoro::Task<QHash<QString, QString>> EncryptedFileStore::readAll() {
    const auto guard = co_await _queue.lock();
    co_await load();
    co_return _values;
}

QCoro::Task<void> EncryptedFileStore::write(QString key, QString value) {
    const auto guard = co_await _queue.lock();
    co_await prepareForWrite();
    _values.insert(key, value);
    co_await save();
}

QCoro::Task<void> EncryptedFileStore::remove(QString key) {
    const auto guard = co_await _queue.lock();
    co_await prepareForWrite();
    if (_values.remove(key) > 0) {
        co_await save();
    }
}

QCoro::Task<void> EncryptedFileStore::deleteAll() {
    const auto guard = co_await _queue.lock();
    co_await prepareForWrite();
    _values.clear();
    co_await save();
}

} // namespace norvane
