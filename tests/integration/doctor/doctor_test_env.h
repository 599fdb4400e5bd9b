#pragma once

#include "core/env/env.h"

#include <optional>

namespace norvane::test {

// Another record with a few values changed: how a test gives a check a wrong setting.
class OverriddenEnv final : public AppEnv {
public:
    explicit OverriddenEnv(const AppEnv& base)
        : _base(base) {}

    std::optional<QString> gatewayUrlValue, nodeCanisterUrlValue, icRootKeyValue, fundingPkValue,
        postgresHostValue, postgresUserValue, postgresPasswordValue, twitterConsumerKeyValue;
    std::optional<int> chainIdValue, postgresPortValue;

    QString twitterConsumerSecret() const override { return _base.twitterConsumerSecret(); }
    QString twitterConsumerKey() const override {
        return twitterConsumerKeyValue.value_or(_base.twitterConsumerKey());
    }
    QString deepLinkScheme() const override { return _base.deepLinkScheme(); }
    QString deepLinkHost() const override { return _base.deepLinkHost(); }
    QString nodeCanisterId() const override { return _base.nodeCanisterId(); }
    QString rpcCanisterId() const override { return _base.rpcCanisterId(); }
    QString storageCanisterId() const override { return _base.storageCanisterId(); }
    QString gatewayUrl() const override { return gatewayUrlValue.value_or(_base.gatewayUrl()); }
    QString nodeCanisterUrl() const override {
        return nodeCanisterUrlValue.value_or(_base.nodeCanisterUrl());
    }
    QString speedTestServersUrl() const override { return _base.speedTestServersUrl(); }
    QString chainRpcUrl() const override { return _base.chainRpcUrl(); }
    int chainId() const override { return chainIdValue.value_or(_base.chainId()); }
    QString norvaneWalletFactory() const override { return _base.norvaneWalletFactory(); }
    QString norvanePoint() const override { return _base.norvanePoint(); }
    QString norvaneDataIntegrityRegistry() const override {
        return _base.norvaneDataIntegrityRegistry();
    }
    QString fundingPk() const override { return fundingPkValue.value_or(_base.fundingPk()); }
    QString postgresHost() const override {
        return postgresHostValue.value_or(_base.postgresHost());
    }
    int postgresPort() const override { return postgresPortValue.value_or(_base.postgresPort()); }
    QString postgresDb() const override { return _base.postgresDb(); }
    QString postgresUser() const override {
        return postgresUserValue.value_or(_base.postgresUser());
    }
    QString postgresPassword() const override {
        return postgresPasswordValue.value_or(_base.postgresPassword());
    }
    QString icApiHost() const override { return _base.icApiHost(); }
    QString icApiScheme() const override { return _base.icApiScheme(); }
    QString icRootKey() const override { return icRootKeyValue.value_or(_base.icRootKey()); }
    QString twitterApiBaseUrl() const override { return _base.twitterApiBaseUrl(); }
    QString firebaseApiKey() const override { return _base.firebaseApiKey(); }
    QString firebaseAppId() const override { return _base.firebaseAppId(); }
    QString firebaseMessagingSenderId() const override { return _base.firebaseMessagingSenderId(); }
    QString firebaseProjectId() const override { return _base.firebaseProjectId(); }
    QString firebaseAuthDomain() const override { return _base.firebaseAuthDomain(); }
    QString firebaseStorageBucket() const override { return _base.firebaseStorageBucket(); }
    QString firebaseMeasurementId() const override { return _base.firebaseMeasurementId(); }

private:
    const AppEnv& _base;
};

} // namespace norvane::test
