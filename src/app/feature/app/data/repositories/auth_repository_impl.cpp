#include "feature/app/data/repositories/auth_repository_impl.h"

#include "feature/app/data/datasources/auth_local_data_source.h"
#include "feature/app/data/store_keys.h"
#include "feature/app/services/internet_identity_service.h"
#include "feature/app/services/twitter_service.h"

namespace norvane {

AuthRepositoryImpl::AuthRepositoryImpl(TwitterService* twitterService,
                                       InternetIdentityService* internetIdentityService,
                                       AuthLocalDataSource* localDataSource)
    : _twitterService(twitterService)
    , _internetIdentityService(internetIdentityService)
    , _localDataSource(localDataSource) {}

QCoro::Task<std::optional<InternetIdentityEntity>>
AuthRepositoryImpl::fetchAgent(std::shared_ptr<ic::Ed25519Identity> identity,
                               QUrlQuery queryParameters) {
    co_return co_await _internetIdentityService->fetchAgent(std::move(identity),
                                                            std::move(queryParameters));
}

QCoro::Task<std::optional<AuthSessionDto>> AuthRepositoryImpl::getAuthSession() {
    auto iid = co_await _internetIdentityService->loginDummyUser();
    if (!iid) {
        co_return std::nullopt;
    }
    auto twitter = co_await _localDataSource->getTwitterSession();
    if (!twitter) {
        co_return std::nullopt;
    }
    co_return AuthSessionDto{std::move(twitter), std::move(iid)};
}

QCoro::Task<void> AuthRepositoryImpl::onLogout() {
    const auto publicKey = co_await _localDataSource->readSecureData(storeKeys::pubKeySaved);
    const auto seed = co_await _localDataSource->readSecureData(storeKeys::privKeySaved);
    // One replace: the file never holds neither the old session nor the device identity.
    QHash<QString, QString> kept;
    if (publicKey && seed) {
        kept.insert(storeKeys::privKeySaved, *seed);
        kept.insert(storeKeys::pubKeySaved, *publicKey);
    }
    co_await _localDataSource->replaceAll(std::move(kept));
}

QCoro::Task<void> AuthRepositoryImpl::setAuthSession(AuthSessionDto session) {
    if (session.twitter) {
        co_await _localDataSource->setTwitterSession(*session.twitter);
    }
}

QCoro::Task<QHash<QString, QString>> AuthRepositoryImpl::getTwitterOauthToken(QString callback) {
    co_return co_await _twitterService->getTwitterOauthToken(std::move(callback));
}

QCoro::Task<TwitterEntity> AuthRepositoryImpl::getTwitterAccessToken(QString oauthToken,
                                                                     QString oauthVerifier) {
    co_return co_await _twitterService->getTwitterAccessToken(std::move(oauthToken),
                                                              std::move(oauthVerifier));
}

} // namespace norvane
