/*
 * Forwards every call to the EncryptedFileStore behind the handle and returns that store's task as
 * it is, so errors and ordering are the store's own.
 */
#include "core/storage/secure_storage.h"

#include "core/storage/encrypted_file_store.h"

namespace norvane {

SecureStorage::SecureStorage()
    : _store(&EncryptedFileStore::shared()) {}

// The handle keeps a bare pointer and owns nothing, so `store` must outlive it and its copies.
SecureStorage::SecureStorage(EncryptedFileStore& store)
    : _store(&store) {}

QCoro::Task<std::optional<QString>> SecureStorage::read(QString key) const {
    return _store->read(std::move(key));
}

QCoro::Task<void> SecureStorage::write(QString key, QString value) const {
    return _store->write(std::move(key), std::move(value));
}

QCoro::Task<void> SecureStorage::deleteAll() const {
    return _store->deleteAll();
}

QCoro::Task<void> SecureStorage::replaceAll(QHash<QString, QString> values) const {
    return _store->replaceAll(std::move(values));
}

QCoro::Task<QStringList> SecureStorage::setAsideForAFreshStart() const {
    return _store->setAsideForAFreshStart();
}

} // namespace norvane
