#include "core/storage/encrypted_file_store.h"

#include "core/error/norvane_error.h"
#include "core/storage/aes_gcm.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <cstdio>

namespace norvane {

namespace {

const QByteArray fileMagic = QByteArrayLiteral("NVS1");

QHash<QString, QString> parseValues(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (!document.isObject()) {
        throw NorvaneError(QStringLiteral("The store's content is not a key-value object"));
    }
    QHash<QString, QString> values;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString()) {
            throw NorvaneError(QStringLiteral("The store's value of \"") % it.key() % QStringLiteral("\" is not a text"));
        }
        values.insert(it.key(), it.value().toString());
    }
    return values;
}

QByteArray serialize(const QHash<QString, QString>& values)
{
    QJsonObject object;
    for (auto it = values.begin(); it != values.end(); ++it) {
        object.insert(it.key(), it.value());
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

EncryptedFileStore::EncryptedFileStore(QString filePath, MasterKeyProvider keys)
    : _filePath(std::move(filePath))
    , _keys(std::move(keys))
{
}

EncryptedFileStore& EncryptedFileStore::shared()
{
    static EncryptedFileStore store = [] {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        return EncryptedFileStore(
            folder + u"/secure_storage.bin",
            MasterKeyProvider(folder + u"/secure_storage.key",
                              MasterKeyProvider::backendFromEnvironment()));
    }();
    return store;
}

QCoro::Task<void> EncryptedFileStore::load()
{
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
        const QByteArray content = file.readAll();
        if (!content.startsWith(fileMagic)) {
            throw NorvaneError(QStringLiteral("not a store file"));
        }
        _values = parseValues(aes_gcm::open(key, content.mid(fileMagic.size()), fileMagic));
    } catch (const std::exception& e) {
        _loadFailure = QStringLiteral("The secure store cannot be read: ") % errorText(e);
        throw NorvaneError(_loadFailure);
    }
}

QCoro::Task<void> EncryptedFileStore::prepareForWrite()
{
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
            throw NorvaneError(QStringLiteral("The unreadable secure store could not be kept aside as ") %
                               backup);
        }
        std::fprintf(stdout, "🔐 The secure store could not be read; it was kept as %s\n",
                     qUtf8Printable(backup));
        std::fflush(stdout);
        _loadFailure.clear();
        _values.clear();
    }
}

QCoro::Task<void> EncryptedFileStore::save()
{
    const QByteArray key = co_await _keys.key();
    const QByteArray sealed = fileMagic + aes_gcm::seal(key, serialize(_values), fileMagic);
    QDir().mkpath(QFileInfo(_filePath).absolutePath());
    QSaveFile file(_filePath);
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(sealed) != sealed.size() || !file.commit()) {
        throw NorvaneError(QStringLiteral("Cannot write the secure store: ") % file.errorString());
    }
}

QCoro::Task<std::optional<QString>> EncryptedFileStore::read(QString key)
{
    const auto guard = co_await _queue.lock();
    co_await load();
    const auto found = _values.constFind(key);
    if (found == _values.constEnd()) {
        co_return std::nullopt;
    }
    co_return *found;
}

QCoro::Task<QHash<QString, QString>> EncryptedFileStore::readAll()
{
    const auto guard = co_await _queue.lock();
    co_await load();
    co_return _values;
}

QCoro::Task<void> EncryptedFileStore::write(QString key, QString value)
{
    const auto guard = co_await _queue.lock();
    co_await prepareForWrite();
    _values.insert(key, value);
    co_await save();
}

QCoro::Task<void> EncryptedFileStore::remove(QString key)
{
    const auto guard = co_await _queue.lock();
    co_await prepareForWrite();
    if (_values.remove(key) > 0) {
        co_await save();
    }
}

QCoro::Task<void> EncryptedFileStore::deleteAll()
{
    const auto guard = co_await _queue.lock();
    co_await prepareForWrite();
    _values.clear();
    co_await save();
}

} // namespace norvane
