#pragma once

#include "feature/app/data/entities/auth_session_dto.h"

#include "core/async/task.h"
#include <QHash>
#include <QUrlQuery>
#include <optional>

namespace norvane {

// Session operations.
class AuthRepository {
public:
    virtual ~AuthRepository() = default;

    virtual QCoro::Task<std::optional<InternetIdentityEntity>>
    fetchAgent(std::shared_ptr<ic::Ed25519Identity> identity, QUrlQuery queryParameters) = 0;
    // A session holding both an identity and an X account, or none.
    virtual QCoro::Task<std::optional<AuthSessionDto>> getAuthSession() = 0;
    // Clears the store but for the device identity.
    virtual QCoro::Task<void> onLogout() = 0;
    virtual QCoro::Task<void> setAuthSession(AuthSessionDto session) = 0;
    virtual QCoro::Task<QHash<QString, QString>> getTwitterOauthToken(QString callback) = 0;
    virtual QCoro::Task<TwitterEntity> getTwitterAccessToken(QString oauthToken,
                                                             QString oauthVerifier) = 0;
};

} // namespace norvane
