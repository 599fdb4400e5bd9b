#pragma once

#include "feature/app/domain/repositories/auth_repository.h"

namespace norvane {

class AuthLocalDataSource;
class InternetIdentityService;
class TwitterService;

class AuthRepositoryImpl final : public AuthRepository {
public:
    AuthRepositoryImpl(TwitterService* twitterService,
                       InternetIdentityService* internetIdentityService,
                       AuthLocalDataSource* localDataSource);

    QCoro::Task<std::optional<InternetIdentityEntity>>
    fetchAgent(std::shared_ptr<ic::Ed25519Identity> identity, QUrlQuery queryParameters) override;
    QCoro::Task<std::optional<AuthSessionDto>> getAuthSession() override;
    QCoro::Task<void> onLogout() override;
    QCoro::Task<void> setAuthSession(AuthSessionDto session) override;
    QCoro::Task<QHash<QString, QString>> getTwitterOauthToken(QString callback) override;
    QCoro::Task<TwitterEntity> getTwitterAccessToken(QString oauthToken,
                                                     QString oauthVerifier) override;

private:
    TwitterService* _twitterService;
    InternetIdentityService* _internetIdentityService;
    AuthLocalDataSource* _localDataSource;
};

} // namespace norvane
