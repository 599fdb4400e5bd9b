#pragma once

#include "core/network/http_headers.h"
#include "feature/app/data/entities/twitter_entity.h"
#include "feature/app/services/signature.h"

#include "core/async/task.h"
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <functional>

namespace norvane {

class Network;

// The client's X application: by default the configuration's secret settings.
struct TwitterAppCredentials {
    QString consumerKey;
    QString consumerSecret;

    static TwitterAppCredentials fromEnv();
};

// Links an X account by three-legged OAuth 1.0a: request token, authorisation page in
// the login window, access token, then the account's profile.
class TwitterService {
public:
    explicit TwitterService(Network* network,
                            TwitterAppCredentials credentials = TwitterAppCredentials::fromEnv());

    // The parsed answer of the request-token step.
    QCoro::Task<QHash<QString, QString>> getTwitterOauthToken(QString redirectURI);
    // The authorisation page of the configured X host; the token is appended as it is.
    static QString getAuthorizeUrl(const QString& oauthToken);
    // The access-token step followed by the profile step.
    QCoro::Task<TwitterEntity> getTwitterAccessToken(QString oauthToken, QString oauthVerifier);
    // The profile step: the decoded JSON object of the account verification resource.
    QCoro::Task<QJsonObject> getTwitterUserInfo(QString oauthToken, QString oauthTokenSecret);

    // The OAuth parameters of a request, in their documented order ("oauth_token"
    // always present, callback and verifier only when given), without the signature.
    OAuthParams requestHeader(const QString& oauthToken = {}, const QString& oauthVerifier = {},
                              const QString& redirectURI = {}) const;
    // The linked account from the access-token answer and the profile: token, secret,
    // "user_id" (absent or unreadable: 0) and "screen_name" from the answer, "name" and
    // "profile_image_url_https" from the profile (absent: ""; not text: NorvaneError).
    static TwitterEntity twitterEntityFrom(const QHash<QString, QString>& answer,
                                           const QJsonObject& profile);
    // "OAuth k=\"v\", ..." over the parameters in their order, values encoded.
    static QString generateAuthHeader(const OAuthParams& params);

    // Milliseconds since the Unix epoch; the nonce and (in seconds) the timestamp.
    void setClock(std::function<qint64()> nowMilliseconds);

private:
    // Signs the parameters for the request and gives its "Authorization" header.
    HttpHeaders signedHeaders(OAuthParams params, const QString& url, const QString& method,
                              const QString& tokenSecret) const;

    Network* _network;
    TwitterAppCredentials _credentials;
    std::function<qint64()> _nowMilliseconds;
};

} // namespace norvane
