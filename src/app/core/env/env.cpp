#include "core/env/env.h"

#include "core/env/deployment_values.h"
#include "core/env/endpoint_overrides.h"
#include "core/env/secret_settings.h"
#include "core/logger/secret_redactor.h"

#include <atomic>
#include <cstdio>

// Set for builds whose deployment is a local network (see the top-level CMakeLists).
#ifndef NORVANE_LOCAL_NETWORK_BUILD
#define NORVANE_LOCAL_NETWORK_BUILD 0
#endif

namespace norvane {

const char* const icMainnetRootKey =
    "308182301d060d2b0601040182dc7c0503010201060c2b0601040182dc7c05030201036100814c0e6ec71fab"
    "583b08bd81373c255c3c371b2e84863c98a4f1e08b74235d14fb5d9c0cd546d9685f913a0c0b2cc5341583bf"
    "4b4392e467db96d65b9bb4cb717112f8472e0d5a4d14505ffd7484b01291091c5f87b98883463f98091a0baa"
    "ae";

QString unscramble(const deployment::ScrambledText& value) {
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(value.masked.size()));
    for (std::size_t i = 0; i < value.masked.size() && i < value.mask.size(); ++i) {
        bytes.append(static_cast<char>(value.masked[i] ^ value.mask[i]));
    }
    return QString::fromUtf8(bytes);
}

namespace {

QString text(const char* value) {
    return QString::fromUtf8(value);
}

EndpointOverrides readEndpoints(const SecretSettings& settings) {
    QStringList notices;
    EndpointOverrides endpoints =
        EndpointOverrides::read(settings, NORVANE_LOCAL_NETWORK_BUILD != 0, notices);
    for (const QString& notice : notices) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(notice));
    }
    return endpoints;
}

class Env final : public AppEnv {
public:
    Env()
        : _settings(SecretSettings::load())
        , _endpoints(readEndpoints(_settings))
        , _twitterConsumerSecret(secret(u"NORVANE_TWITTER_CONSUMER_SECRET"))
        , _twitterConsumerKey(secret(u"NORVANE_TWITTER_CONSUMER_KEY"))
        , _norvaneWalletFactory(unscramble(deployment::norvaneWalletFactory))
        , _norvanePoint(unscramble(deployment::norvanePoint))
        , _norvaneDataIntegrityRegistry(unscramble(deployment::norvaneDataIntegrityRegistry))
        , _fundingPk(secret(u"NORVANE_FUNDING_PK"))
        , _postgresHost(_endpoints.postgresHost.value_or(unscramble(deployment::postgresHost)))
        , _postgresDb(unscramble(deployment::postgresDb))
        , _postgresUser(secret(u"NORVANE_POSTGRES_USER"))
        , _postgresPassword(secret(u"NORVANE_POSTGRES_PASSWORD"))
        , _firebaseApiKey(unscramble(deployment::firebaseApiKey)) {
        // Secrets are blanked out of everything the client prints or logs.
        for (const QString* secret : {&_twitterConsumerSecret, &_twitterConsumerKey, &_fundingPk,
                                      &_postgresUser, &_postgresPassword}) {
            SecretRedactor::instance().add(*secret);
        }
    }

    QString twitterConsumerSecret() const override { return _twitterConsumerSecret; }
    QString twitterConsumerKey() const override { return _twitterConsumerKey; }
    QString deepLinkScheme() const override { return text(deployment::deepLinkScheme); }
    QString deepLinkHost() const override { return text(deployment::deepLinkHost); }
    QString nodeCanisterId() const override { return text(deployment::nodeCanisterId); }
    QString rpcCanisterId() const override { return text(deployment::rpcCanisterId); }
    QString storageCanisterId() const override { return text(deployment::storageCanisterId); }
    QString gatewayUrl() const override {
        return _endpoints.gatewayUrl.value_or(text(deployment::gatewayUrl));
    }
    QString nodeCanisterUrl() const override {
        return _endpoints.nodeCanisterUrl.value_or(text(deployment::nodeCanisterUrl));
    }
    QString speedTestServersUrl() const override {
        return _endpoints.speedTestServersUrl.value_or(text(deployment::speedTestServersUrl));
    }
    QString chainRpcUrl() const override {
        return _endpoints.chainRpcUrl.value_or(text(deployment::chainRpcUrl));
    }
    int chainId() const override { return static_cast<int>(deployment::chainId); }
    QString norvaneWalletFactory() const override { return _norvaneWalletFactory; }
    QString norvanePoint() const override { return _norvanePoint; }
    QString norvaneDataIntegrityRegistry() const override { return _norvaneDataIntegrityRegistry; }
    QString fundingPk() const override { return _fundingPk; }
    QString postgresHost() const override { return _postgresHost; }
    int postgresPort() const override {
        return _endpoints.postgresPort.value_or(static_cast<int>(deployment::postgresPort));
    }
    QString postgresDb() const override { return _postgresDb; }
    QString postgresUser() const override { return _postgresUser; }
    QString postgresPassword() const override { return _postgresPassword; }

    QString icApiHost() const override {
        return _endpoints.icApiHost.value_or(text(deployment::icApiHost));
    }
    QString icApiScheme() const override {
        const QString scheme = text(deployment::icApiScheme);
        return scheme.isEmpty() ? QStringLiteral("https") : scheme;
    }
    QString icRootKey() const override {
        const QString key = text(deployment::icRootKey);
        return key.isEmpty() ? text(icMainnetRootKey) : key;
    }
    QString twitterApiBaseUrl() const override {
        return _endpoints.twitterApiBaseUrl.value_or(text(deployment::twitterApiBaseUrl));
    }

    QString firebaseApiKey() const override { return _firebaseApiKey; }
    QString firebaseAppId() const override { return text(deployment::firebaseAppId); }
    QString firebaseMessagingSenderId() const override {
        return text(deployment::firebaseMessagingSenderId);
    }
    QString firebaseProjectId() const override { return text(deployment::firebaseProjectId); }
    QString firebaseAuthDomain() const override { return text(deployment::firebaseAuthDomain); }
    QString firebaseStorageBucket() const override {
        return text(deployment::firebaseStorageBucket);
    }
    QString firebaseMeasurementId() const override {
        return text(deployment::firebaseMeasurementId);
    }

private:
    QString secret(QStringView name) const {
        return _settings.value(name.toString()).value_or(QString());
    }

    SecretSettings _settings;
    EndpointOverrides _endpoints;
    QString _twitterConsumerSecret;
    QString _twitterConsumerKey;
    QString _norvaneWalletFactory;
    QString _norvanePoint;
    QString _norvaneDataIntegrityRegistry;
    QString _fundingPk;
    QString _postgresHost;
    QString _postgresDb;
    QString _postgresUser;
    QString _postgresPassword;
    QString _firebaseApiKey;
};

} // namespace

namespace {
std::atomic<const AppEnv*> installedForTesting{nullptr};
} // namespace

const AppEnv& AppEnv::deployment() {
    static const Env env;
    return env;
}

const AppEnv& AppEnv::instance() {
    const AppEnv* installed = installedForTesting.load();
    return installed != nullptr ? *installed : deployment();
}

void AppEnv::installForTesting(const AppEnv* env) {
    installedForTesting.store(env);
}

bool isLocalNetworkBuild() {
    return NORVANE_LOCAL_NETWORK_BUILD != 0;
}

const AppEnv& appEnv() {
    return AppEnv::instance();
}

} // namespace norvane
