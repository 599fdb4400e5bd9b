/*
 * Keeps the signed-in state in SecureStorage: plain texts under keys the caller chooses, and the
 * Twitter session as JSON text under one fixed key. All of them share one store, so the calls that
 * act on the whole store affect the session as well.
 */
#include "feature/app/data/datasources/auth_local_data_source.h"

#include "core/error/norvane_error.h"
#include "feature/app/data/store_keys.h"

#include <QJsonDocument>

namespace norvane {

AuthLocalDataSource::AuthLocalDataSource(SecureStorage storage)
    : _storage(storage) {}

// Key and value are taken by value so that the coroutine owns them while it is suspended.
QCoro::Task<void> AuthLocalDataSource::writeValue(QString key, QString value) {
    co_await _storage.write(std::move(key), std::move(value));
}

QCoro::Task<std::optional<QString>> AuthLocalDataSource::readSecureData(QString key) {
    co_return co_await _storage.read(std::move(key));
}

QCoro::Task<void> AuthLocalDataSource::deleteAll() {
    co_await _storage.deleteAll();
}

// A session survives this only if `values` contains its entry under storeKeys::twitterSession.
QCoro::Task<void> AuthLocalDataSource::replaceAll(QHash<QString, QString> values) {
    co_await _storage.replaceAll(std::move(values));
}

QCoro::Task<QStringList> AuthLocalDataSource::setAsideForAFreshStart() {
    co_return co_await _storage.setAsideForAFreshStart();
}

QCoro::Task<std::optional<TwitterEntity>> AuthLocalDataSource::getTwitterSession() {
    const auto stored = co_await _storage.read(storeKeys::twitterSession);
    // No stored session is a normal result, nullopt; a stored text that is not a JSON object
    // throws instead.
    if (!stored) {
        co_return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8());
    if (!document.isObject()) {
        throw NorvaneError(QStringLiteral("The stored X account is not a JSON object"));
    }
    co_return TwitterEntity::fromJson(document.object());
}

QCoro::Task<void> AuthLocalDataSource::setTwitterSession(TwitterEntity entity) {
    co_await _storage.write(storeKeys::twitterSession, QString::fromUtf8(entity.toJson()));
}

} // namespace norvane
