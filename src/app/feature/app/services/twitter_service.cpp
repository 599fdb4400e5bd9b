#include "feature/app/services/twitter_service.h"

#include "core/env/env.h"
#include "core/error/norvane_error.h"
#include "core/logger/secret_redactor.h"
#include "core/network/network.h"
#include "feature/app/services/form_answer.h"
#include "feature/app/services/percent_encoding.h"

#include <QDateTime>
#include <QStringList>

namespace norvane {

namespace {

// Form-encoded token answers arrive as text; anything else is not a token answer.
QHash<QString, QString> formAnswer(const HttpResponse& response) {
    if (!response.data.isString()) {
        throw NorvaneError(QStringLiteral("The X token answer is not form-encoded text"));
    }
    return parseFormAnswer(response.data.toString());
}

// A profile member that must be text when present; absent or null reads as "".
QString profileText(const QJsonObject& profile, const QString& key) {
    const QJsonValue value = profile.value(key);
    if (value.isUndefined() || value.isNull()) {
        return {};
    }
    if (!value.isString()) {
        throw NorvaneError(u"The X profile's \"" % key % u"\" is not a text");
    }
    return value.toString();
}

qint64 userIdOf(const QString& text) {
    bool ok = false;
    const qint64 id = text.trimmed().toLongLong(&ok);
    return ok ? id : 0;
}

} // namespace

TwitterAppCredentials TwitterAppCredentials::fromEnv() {
    return {appEnv().twitterConsumerKey(), appEnv().twitterConsumerSecret()};
}

TwitterService::TwitterService(Network* network, TwitterAppCredentials credentials)
    : _network(network)
    , _credentials(std::move(credentials))
    , _nowMilliseconds([] { return QDateTime::currentMSecsSinceEpoch(); }) {}

void TwitterService::setClock(std::function<qint64()> nowMilliseconds) {
    _nowMilliseconds = std::move(nowMilliseconds);
}

QString TwitterService::getAuthorizeUrl(const QString& oauthToken) {
    return appEnv().twitterApiBaseUrl() % u"/oauth/authorize?oauth_token=" % oauthToken;
}

OAuthParams TwitterService::requestHeader(const QString& oauthToken, const QString& oauthVerifier,
                                          const QString& redirectURI) const {
    const qint64 now = _nowMilliseconds();
    OAuthParams params{
        {QStringLiteral("oauth_consumer_key"), _credentials.consumerKey},
        {QStringLiteral("oauth_token"), oauthToken},
        {QStringLiteral("oauth_signature_method"), QStringLiteral("HMAC-SHA1")},
        {QStringLiteral("oauth_timestamp"), QString::number(now / 1000)},
        {QStringLiteral("oauth_nonce"), QString::number(now)},
        {QStringLiteral("oauth_version"), QStringLiteral("1.0")},
    };
    if (!redirectURI.isEmpty()) {
        params.append({QStringLiteral("oauth_callback"), redirectURI});
    }
    if (!oauthVerifier.isEmpty()) {
        params.append({QStringLiteral("oauth_verifier"), oauthVerifier});
    }
    return params;
}

QString TwitterService::generateAuthHeader(const OAuthParams& params) {
    QStringList entries;
    for (const auto& [key, value] : params) {
        entries.append(key % u"=\"" % percentEncode(value) % u'"');
    }
    return u"OAuth " % entries.join(QStringLiteral(", "));
}

HttpHeaders TwitterService::signedHeaders(OAuthParams params, const QString& url,
                                          const QString& method, const QString& tokenSecret) const {
    const Signature signature(url, method, params, _credentials.consumerSecret, tokenSecret);
    params.append({QStringLiteral("oauth_signature"), signature.signatureHmacSha1()});
    return HttpHeaders{{QStringLiteral("Authorization"), generateAuthHeader(params)}};
}

QCoro::Task<QHash<QString, QString>> TwitterService::getTwitterOauthToken(QString redirectURI) {
    const QString url = _network->twitterApiBaseUrl() + QStringLiteral("/oauth/request_token");
    HttpHeaders headers =
        signedHeaders(requestHeader({}, {}, redirectURI), url, QStringLiteral("POST"), {});
    const HttpResponse response = co_await _network->twitterPost(url, std::move(headers));
    co_return formAnswer(response);
}

QCoro::Task<TwitterEntity> TwitterService::getTwitterAccessToken(QString oauthToken,
                                                                 QString oauthVerifier) {
    const QString url = _network->twitterApiBaseUrl() + QStringLiteral("/oauth/access_token");
    // Signed with an empty token secret: the request token's secret is not kept.
    HttpHeaders headers =
        signedHeaders(requestHeader(oauthToken, oauthVerifier), url, QStringLiteral("POST"), {});
    const HttpResponse response = co_await _network->twitterPost(url, std::move(headers));
    const QHash<QString, QString> answer = formAnswer(response);

    const QString accessToken = answer.value(QStringLiteral("oauth_token"));
    const QString accessSecret = answer.value(QStringLiteral("oauth_token_secret"));
    SecretRedactor::instance().add(accessToken);
    SecretRedactor::instance().add(accessSecret);

    const QJsonObject profile = co_await getTwitterUserInfo(accessToken, accessSecret);
    co_return twitterEntityFrom(answer, profile);
}

TwitterEntity TwitterService::twitterEntityFrom(const QHash<QString, QString>& answer,
                                                const QJsonObject& profile) {
    return TwitterEntity{
        answer.value(QStringLiteral("oauth_token")),
        answer.value(QStringLiteral("oauth_token_secret")),
        userIdOf(answer.value(QStringLiteral("user_id"), QStringLiteral("0"))),
        profileText(profile, QStringLiteral("name")),
        answer.value(QStringLiteral("screen_name")),
        profileText(profile, QStringLiteral("profile_image_url_https")),
    };
}

QCoro::Task<QJsonObject> TwitterService::getTwitterUserInfo(QString oauthToken,
                                                            QString oauthTokenSecret) {
    // The address includes its query, so "include_email" is signed too.
    const QString url = _network->verifyCredentialsUrl();
    HttpHeaders headers =
        signedHeaders(requestHeader(oauthToken), url, QStringLiteral("GET"), oauthTokenSecret);
    const HttpResponse response = co_await _network->twitterGet(std::move(headers));
    if (!response.data.isObject()) {
        throw NorvaneError(QStringLiteral("The X profile is not a JSON object"));
    }
    co_return response.data.toObject();
}

} // namespace norvane
