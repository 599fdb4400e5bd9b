#pragma once

#include <QString>

namespace norvane {

namespace deployment {
struct ScrambledText;
}

// The configuration record: every deployment value the client uses. Text, integer
// and scrambled values are fixed at build time; secrets come from the user's
// settings at creation. Read-only; one instance per process.
class AppEnv {
public:
    virtual ~AppEnv() = default;

    // The one Env, created on first access, unless a test installed another record.
    static const AppEnv& instance();
    // The deployment's own record, whatever a test installed.
    static const AppEnv& deployment();
    // Tests only: instance() answers with `env` until this is called with nullptr. The
    // record must outlive its installation.
    static void installForTesting(const AppEnv* env);

    virtual QString twitterConsumerSecret() const = 0;
    virtual QString twitterConsumerKey() const = 0;
    virtual QString deepLinkScheme() const = 0;
    virtual QString deepLinkHost() const = 0;
    virtual QString nodeCanisterId() const = 0;
    virtual QString rpcCanisterId() const = 0;
    virtual QString storageCanisterId() const = 0;
    virtual QString gatewayUrl() const = 0;
    virtual QString nodeCanisterUrl() const = 0;
    virtual QString speedTestServersUrl() const = 0;
    virtual QString chainRpcUrl() const = 0;
    virtual int chainId() const = 0;
    virtual QString norvaneWalletFactory() const = 0;
    virtual QString norvanePoint() const = 0;
    virtual QString norvaneDataIntegrityRegistry() const = 0;
    virtual QString fundingPk() const = 0;
    virtual QString postgresHost() const = 0;
    virtual int postgresPort() const = 0;
    virtual QString postgresDb() const = 0;
    virtual QString postgresUser() const = 0;
    virtual QString postgresPassword() const = 0;

    // Kept beside the record.
    virtual QString icApiHost() const = 0;
    // "https" in production, "http" on the local network.
    virtual QString icApiScheme() const = 0;
    // DER of the IC root key (hex); the mainnet key unless the deployment names another.
    virtual QString icRootKey() const = 0;
    virtual QString twitterApiBaseUrl() const = 0;

    // Cloud app platform options.
    virtual QString firebaseApiKey() const = 0;
    virtual QString firebaseAppId() const = 0;
    virtual QString firebaseMessagingSenderId() const = 0;
    virtual QString firebaseProjectId() const = 0;
    virtual QString firebaseAuthDomain() const = 0;
    virtual QString firebaseStorageBucket() const = 0;
    virtual QString firebaseMeasurementId() const = 0;

    // scheme "://" host: the X callback address.
    QString callbackAddress() const { return deepLinkScheme() + u"://" + deepLinkHost(); }
};

// The process-wide accessor; the same object as AppEnv::instance().
const AppEnv& appEnv();

// Whether this build is for a local network: its peers may live on this machine.
bool isLocalNetworkBuild();

// Assembles a scrambled value (element-wise XOR of its two lists, UTF-8).
QString unscramble(const deployment::ScrambledText& value);

// The IC mainnet root key (DER, hex).
extern const char* const icMainnetRootKey;

} // namespace norvane
