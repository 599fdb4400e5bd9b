#pragma once

#include "core/storage/secure_storage.h"
#include "feature/app/data/entities/twitter_entity.h"

#include "core/async/task.h"
#include <optional>

namespace norvane {

// Typed access to the values of the encrypted store.
class AuthLocalDataSource {
public:
    explicit AuthLocalDataSource(SecureStorage storage);

    QCoro::Task<void> writeValue(QString key, QString value);
    QCoro::Task<std::optional<QString>> readSecureData(QString key);
    QCoro::Task<void> deleteAll();
    // Makes `values` the whole content of the store in one step.
    QCoro::Task<void> replaceAll(QHash<QString, QString> values);
    // Sets the store and its key file aside, unchanged; the names kept.
    QCoro::Task<QStringList> setAsideForAFreshStart();

    QCoro::Task<std::optional<TwitterEntity>> getTwitterSession();
    QCoro::Task<void> setTwitterSession(TwitterEntity entity);

private:
    SecureStorage _storage;
};

} // namespace norvane
