/*
 * Mixes three sources behind the AppEnv interface: addresses looked up in a devnet, secrets copied
 * from it, and the deployment's own values for the rest, such as canister ids, Firebase settings
 * and the Postgres connection.
 */
#pragma once

#include "core/env/env.h"
#include "devnet_process.h"

#include <QMap>

namespace norvane::test {

// The deployment record with every address pointed at a running test devnet (its
// ports are chosen free), and the secrets it wrote for the client. Installed as the
// process's record while it lives.
class DevnetEnv final : public AppEnv {
public:
    // Start the devnet first, since its secrets are copied here, and keep it alive longer than
    // this object, which asks it for addresses later.
    explicit DevnetEnv(const DevnetProcess& devnet);
    ~DevnetEnv() override;
    // Destroying a copy would clear the installed record while the original still lives.
    DevnetEnv(const DevnetEnv&) = delete;
    DevnetEnv& operator=(const DevnetEnv&) = delete;

    QString twitterConsumerSecret() const override;
    QString twitterConsumerKey() const override;
    QString deepLinkScheme() const override { return _base.deepLinkScheme(); }
    QString deepLinkHost() const override { return _base.deepLinkHost(); }
    QString nodeCanisterId() const override { return _base.nodeCanisterId(); }
    QString rpcCanisterId() const override { return _base.rpcCanisterId(); }
    QString storageCanisterId() const override { return _base.storageCanisterId(); }
    QString gatewayUrl() const override;
    QString nodeCanisterUrl() const override;
    QString speedTestServersUrl() const override;
    QString chainRpcUrl() const override;
    int chainId() const override { return _base.chainId(); }
    QString norvaneWalletFactory() const override { return _base.norvaneWalletFactory(); }
    QString norvanePoint() const override { return _base.norvanePoint(); }
    QString norvaneDataIntegrityRegistry() const override {
        return _base.norvaneDataIntegrityRegistry();
    }
    QString fundingPk() const override;
    QString postgresHost() const override { return _base.postgresHost(); }
    int postgresPort() const override { return _base.postgresPort(); }
    QString postgresDb() const override { return _base.postgresDb(); }
    QString postgresUser() const override { return _base.postgresUser(); }
    QString postgresPassword() const override { return _base.postgresPassword(); }
    QString icApiHost() const override;
    // Completes icApiHost(), which carries no scheme; the devnet's replica is addressed over plain
    // HTTP.
    QString icApiScheme() const override { return QStringLiteral("http"); }
    QString icRootKey() const override { return _base.icRootKey(); }
    QString twitterApiBaseUrl() const override;
    QString firebaseApiKey() const override { return _base.firebaseApiKey(); }
    QString firebaseAppId() const override { return _base.firebaseAppId(); }
    QString firebaseMessagingSenderId() const override { return _base.firebaseMessagingSenderId(); }
    QString firebaseProjectId() const override { return _base.firebaseProjectId(); }
    QString firebaseAuthDomain() const override { return _base.firebaseAuthDomain(); }
    QString firebaseStorageBucket() const override { return _base.firebaseStorageBucket(); }
    QString firebaseMeasurementId() const override { return _base.firebaseMeasurementId(); }

    // Points the gateway address elsewhere (an unreachable port, say); empty restores it.
    void setGatewayUrl(QString url) { _gatewayUrl = std::move(url); }

private:
    // The fallback is used only when the key is absent; a key the devnet wrote with an empty value
    // gives an empty string.
    QString secretOr(const QString& key, const QString& fallback) const;

    // Source of the values the devnet does not replace; a reference, so it must outlive this
    // object.
    const AppEnv& _base;
    // Not owned.
    const DevnetProcess& _devnet;
    // A snapshot from construction; a secrets file written later is not seen.
    QMap<QString, QString> _secrets;
    QString _gatewayUrl;
};

} // namespace norvane::test
