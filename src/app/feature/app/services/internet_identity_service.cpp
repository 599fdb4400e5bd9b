#include "feature/app/services/internet_identity_service.h"

#include "core/error/norvane_error.h"
#include "feature/app/data/store_keys.h"

namespace norvane {

namespace {

// The agent library is wired in with the identity work; until then every step that
// needs an agent fails with this error and the callers log it.
[[noreturn]] void agentUnavailable() {
    throw NorvaneError(QStringLiteral("The Internet Computer agent is not part of this build yet"));
}

} // namespace

InternetIdentityService::InternetIdentityService(AuthLocalDataSource* localDataSource)
    : _localDataSource(localDataSource) {}

QCoro::Task<std::optional<InternetIdentityEntity>> InternetIdentityService::loginDummyUser() {
    const auto publicKey = co_await _localDataSource->readSecureData(storeKeys::pubKey);
    const auto seed = co_await _localDataSource->readSecureData(storeKeys::privKey);
    if (!publicKey || !seed) {
        co_return std::nullopt;
    }
    agentUnavailable();
}

QCoro::Task<DeviceSignIn> InternetIdentityService::deviceSignIn(std::optional<QString>,
                                                                std::optional<QString>) {
    agentUnavailable();
    co_return DeviceSignIn{};
}

QCoro::Task<std::optional<InternetIdentityEntity>>
InternetIdentityService::fetchAgent(std::shared_ptr<ic::Ed25519Identity>, QUrlQuery) {
    agentUnavailable();
    co_return std::nullopt;
}

} // namespace norvane
