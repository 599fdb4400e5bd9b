#pragma once

#include <cstdint>
#include <vector>

// Values of one deployment, generated at build time from deploy/<name>.env.
namespace norvane::deployment {

// A text held only as two lists whose element-wise XOR gives its UTF-8 bytes.
struct ScrambledText {
    std::vector<std::uint32_t> masked;
    std::vector<std::uint32_t> mask;
};

extern const char* const deepLinkScheme;
extern const char* const deepLinkHost;
extern const char* const nodeCanisterId;
extern const char* const rpcCanisterId;
extern const char* const storageCanisterId;
extern const char* const gatewayUrl;
extern const char* const nodeCanisterUrl;
extern const char* const speedTestServersUrl;
extern const char* const chainRpcUrl;
extern const char* const icApiHost;
extern const char* const icApiScheme;
extern const char* const icRootKey;
extern const char* const twitterApiBaseUrl;
extern const char* const firebaseAppId;
extern const char* const firebaseMessagingSenderId;
extern const char* const firebaseProjectId;
extern const char* const firebaseAuthDomain;
extern const char* const firebaseStorageBucket;
extern const char* const firebaseMeasurementId;

extern const long long chainId;
extern const long long postgresPort;

extern const ScrambledText norvaneWalletFactory;
extern const ScrambledText norvanePoint;
extern const ScrambledText norvaneDataIntegrityRegistry;
extern const ScrambledText postgresHost;
extern const ScrambledText postgresDb;
extern const ScrambledText firebaseApiKey;

} // namespace norvane::deployment
