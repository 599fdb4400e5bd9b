#include "feature/app/services/twitter_service.h"

#include "core/env/env.h"
#include "core/error/norvane_error.h"

namespace norvane {

namespace {

// The OAuth signer and the HTTP client are wired in with the X link work.
[[noreturn]] void linkUnavailable() {
    throw NorvaneError(QStringLiteral("Linking an X account is not part of this build yet"));
}

} // namespace

TwitterService::TwitterService(Network* network)
    : _network(network) {}

QCoro::Task<QHash<QString, QString>> TwitterService::getTwitterOauthToken(QString) {
    linkUnavailable();
    co_return {};
}

QString TwitterService::getAuthorizeUrl(const QString& oauthToken) {
    return appEnv().twitterApiBaseUrl() + u"/oauth/authorize?oauth_token=" + oauthToken;
}

QCoro::Task<TwitterEntity> TwitterService::getTwitterAccessToken(QString, QString) {
    linkUnavailable();
    co_return {};
}

} // namespace norvane
