/*
 * Answers the address getters from the running devnet on each call, but copies the secrets once at
 * construction, so the devnet has to be started before this object is built. The constructor
 * installs the object as the process's record, and the destructor takes that installation back. A
 * secret missing from the devnet's file falls back to the deployment's value.
 */
#include "devnet_env.h"

#include <QUrl>

namespace norvane::test {

DevnetEnv::DevnetEnv(const DevnetProcess& devnet)
    : _base(AppEnv::deployment())
    , _devnet(devnet)
    , _secrets(devnet.clientSecrets()) {
    AppEnv::installForTesting(this);
}

DevnetEnv::~DevnetEnv() {
    AppEnv::installForTesting(nullptr);
}

QString DevnetEnv::secretOr(const QString& key, const QString& fallback) const {
    return _secrets.value(key, fallback);
}

QString DevnetEnv::twitterConsumerSecret() const {
    return secretOr(QStringLiteral("NORVANE_TWITTER_CONSUMER_SECRET"),
                    _base.twitterConsumerSecret());
}

QString DevnetEnv::twitterConsumerKey() const {
    return secretOr(QStringLiteral("NORVANE_TWITTER_CONSUMER_KEY"), _base.twitterConsumerKey());
}

QString DevnetEnv::fundingPk() const {
    return secretOr(QStringLiteral("NORVANE_FUNDING_PK"), _base.fundingPk());
}

QString DevnetEnv::gatewayUrl() const {
    // An address set by setGatewayUrl() wins over the one the devnet reports.
    if (!_gatewayUrl.isEmpty()) {
        return _gatewayUrl;
    }
    return _devnet.url(QStringLiteral("gateway"), QStringLiteral("gateway"));
}

QString DevnetEnv::nodeCanisterUrl() const {
    return _devnet.url(QStringLiteral("replica"), QStringLiteral("node canister HTTP"));
}

QString DevnetEnv::speedTestServersUrl() const {
    return _devnet.speedTestServersUrl();
}

QString DevnetEnv::chainRpcUrl() const {
    return _devnet.url(QStringLiteral("evm"), QStringLiteral("EVM chain (anvil)"));
}

QString DevnetEnv::icApiHost() const {
    return QUrl(_devnet.url(QStringLiteral("replica"), QStringLiteral("replica"))).authority();
}

QString DevnetEnv::twitterApiBaseUrl() const {
    return _devnet.url(QStringLiteral("x"), QStringLiteral("X API and pages"));
}

} // namespace norvane::test
