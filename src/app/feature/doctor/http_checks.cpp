/*
 * Checks two HTTP services, the node canister's account interface and X's request token endpoint.
 * Each check sends one request through httpProbe and sorts the answer by status: 0 means nothing
 * usable came back, the expected answers pass, and the rest fails with the status in its text. The
 * two functions at the end wrap these coroutines with a name, a time-out and a general next step.
 */
#include "core/env/env.h"
#include "core/logger/secret_redactor.h"
#include "feature/app/services/signature.h"
#include "feature/app/services/twitter_service.h"
#include "feature/doctor/doctor_checks.h"
#include "feature/doctor/http_probe.h"

#include "ic/identity/ed25519_identity.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

namespace norvane {

namespace {

// Meant for status 0, where the probe has filled in networkError. User info and query are cut from
// the address before it enters the report.
QString noAnswer(const QUrl& url, const HttpProbeAnswer& answer) {
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery) %
           QStringLiteral(" did not answer: ") % answer.networkError;
}

// A principal the node canister has never seen answers 401; a known one gets its
// account summary. Either shows the interface works; anything else does not.
QCoro::Task<CheckResult> askUserData(DoctorSetup setup) {
    const QUrl url(setup.env->nodeCanisterUrl() + QStringLiteral("/getUserData"));
    QNetworkRequest request(url);
    // A principal generated on the spot is practically certain to be unknown, so 401 is the usual
    // good answer and no account of the user is involved.
    const QString stranger = ic::Ed25519Identity::generate().principal().toText();
    request.setRawHeader("Authorization", stranger.toUtf8());
    const HttpProbeAnswer answer =
        co_await httpProbe(request, QByteArrayLiteral("GET"), setup.networkTimeout);
    // An answer over the probe's size bound comes back with status 0 too; networkError tells the
    // cases apart.
    if (answer.status == 0) {
        co_return CheckResult::failed(noAnswer(url, answer));
    }
    if (answer.status == 401) {
        co_return CheckResult::passed(
            url.toString() %
            QStringLiteral(" answers (and turns away an unknown account, as it should)"));
    }
    // A body that is not JSON gives an empty object, so a web page served with status 200, such as
    // a login page of a public network, ends as a failure below.
    const QJsonObject summary = QJsonDocument::fromJson(answer.body).object();
    if (answer.status == 200 && summary.contains(QStringLiteral("user_principal_id"))) {
        co_return CheckResult::passed(url.toString() %
                                      QStringLiteral(" answered with an account summary"));
    }
    co_return CheckResult::failed(url.toString() % QStringLiteral(" answered ") %
                                  QString::number(answer.status) %
                                  QStringLiteral(" where an account summary or 401 was expected"));
}

// The first step of linking an account: X must know the client's application and
// hand out a request token. The token is not kept.
QCoro::Task<CheckResult> askRequestToken(DoctorSetup setup) {
    const AppEnv& env = *setup.env;
    // Tested before anything is sent, so missing settings are named as such. The next step given
    // here replaces the general advice about the internet connection.
    if (env.twitterConsumerKey().isEmpty() || env.twitterConsumerSecret().isEmpty()) {
        co_return CheckResult::failed(
            QStringLiteral("the X application's key and secret are not set"),
            QStringLiteral("Set NORVANE_TWITTER_CONSUMER_KEY and NORVANE_TWITTER_CONSUMER_SECRET "
                           "in the settings file (secrets.env, see the man page)."));
    }
    const QString address = env.twitterApiBaseUrl() + QStringLiteral("/oauth/request_token");
    const TwitterService service(nullptr, {env.twitterConsumerKey(), env.twitterConsumerSecret()});
    OAuthParams params = service.requestHeader({}, {}, env.callbackAddress());
    // The signature covers the parameters as they stand now, and oauth_signature is appended only
    // afterwards: OAuth leaves it out of the signed text. The last argument is empty because no
    // token exists at this first step.
    const Signature signature(address, QStringLiteral("POST"), params, env.twitterConsumerSecret(),
                              {});
    params.append({QStringLiteral("oauth_signature"), signature.signatureHmacSha1()});
    // The braces matter: with parentheses this line would declare a function.
    QNetworkRequest request{QUrl(address)};
    request.setRawHeader("Authorization", TwitterService::generateAuthHeader(params).toUtf8());
    const HttpProbeAnswer answer =
        co_await httpProbe(request, QByteArrayLiteral("POST"), setup.networkTimeout);
    const QUrl url(address);
    if (answer.status == 0) {
        co_return CheckResult::failed(noAnswer(url, answer));
    }
    // The answer is form-encoded, as in "oauth_token=…&oauth_token_secret=…"; a missing item reads
    // as an empty string.
    const QUrlQuery form(QString::fromUtf8(answer.body));
    const QString token = form.queryItemValue(QStringLiteral("oauth_token"));
    // Both values are made known to the redactor before any result is built, so that later report
    // text has them blanked out.
    SecretRedactor::instance().add(token);
    SecretRedactor::instance().add(form.queryItemValue(QStringLiteral("oauth_token_secret")));
    // Status 200 alone is not enough: without a token and the confirmed callback, linking an
    // account could not go on.
    if (answer.status == 200 && !token.isEmpty() &&
        form.queryItemValue(QStringLiteral("oauth_callback_confirmed")) == QStringLiteral("true")) {
        co_return CheckResult::passed(url.host() %
                                      QStringLiteral(" accepts the client's application"));
    }
    // A refused key needs new settings, not a better connection, so this failure brings its own
    // next step.
    if (answer.status == 401) {
        co_return CheckResult::failed(
            url.host() % QStringLiteral(" refused the client's application key (401)"),
            QStringLiteral("The X application key in the settings file is wrong or was "
                           "revoked: set the current NORVANE_TWITTER_CONSUMER_KEY and "
                           "NORVANE_TWITTER_CONSUMER_SECRET."));
    }
    co_return CheckResult::failed(url.host() % QStringLiteral(" answered ") %
                                  QString::number(answer.status) %
                                  QStringLiteral(" where a request token was expected"));
}

} // namespace

// The check and its only request have the same time-out; whichever runs out first, the result is a
// failure.
DoctorCheck nodeHttpCheck(const DoctorSetup& setup) {
    return {QStringLiteral("node canister HTTP"), setup.networkTimeout,
            [setup] { return askUserData(setup); },
            QStringLiteral("Check this computer's internet connection; if it works, the "
                           "network's account service is down just now: try again in a few "
                           "minutes.")};
}

// The advice here reaches the user only for failures that name no step, such as a missing answer
// or an unexpected status.
DoctorCheck xApiCheck(const DoctorSetup& setup) {
    return {QStringLiteral("X API"), setup.networkTimeout,
            [setup] { return askRequestToken(setup); },
            QStringLiteral("Check this computer's internet connection; if it works, X is not "
                           "answering just now: try again in a few minutes.")};
}

} // namespace norvane
