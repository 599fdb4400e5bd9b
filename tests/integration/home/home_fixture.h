#pragma once

#include "core/overlay/loading_overlay.h"
#include "core/storage/encrypted_file_store.h"
#include "devnet_env.h"
#include "devnet_process.h"
#include "feature/home/presentation/cubit/home_timings.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <memory>

namespace norvane {
class AppCubit;
class AuthLocalDataSource;
class AuthRepositoryImpl;
class HomeCubit;
class HomeRemoteDataSource;
class HomeRepositoryImpl;
class InternetIdentityService;
class Network;
class SecureStorage;
class WalletCubit;
} // namespace norvane

namespace norvane::test {

// Timings for the connection tests: a short settle after each registration, and the given
// NODE watchdog and reconnection policy (its waits also those of keeping on trying).
HomeTimings connectionTimings(std::chrono::milliseconds nodeWatchdog, ReconnectPolicy reconnect);

// The node controller composed as the client composes it, on a devnet of its own,
// with a device identity signed in. Its home folder and store are temporary.
class HomeFixture {
public:
    HomeFixture(QStringList pieces, HomeTimings timings);
    ~HomeFixture();

    // Starts the devnet (settings given before), signs in; empty on success.
    QString start();

    // The controller goes at once, whatever it is doing (as when the client quits), and a
    // fresh one takes its place.
    void renewHome();

    DevnetProcess& devnet() { return _devnet; }
    HomeCubit& home() { return *_home; }
    AppCubit& session() { return *_appCubit; }
    AuthRepositoryImpl& authRepository() { return *_authRepository; }
    WalletCubit& wallet() { return *_wallet; }
    LoadingOverlay& overlay() { return _overlay; }
    DevnetEnv& env() { return *_env; }
    QString folder() const { return _folder.path(); }

    // The gateway's registered connections of this user ({"clientId", "canisterId", ...}).
    QList<QJsonObject> gatewayConnections() const;
    QJsonObject gateway(const QJsonObject& command) const;

private:
    QTemporaryDir _folder;
    DevnetProcess _devnet;
    HomeTimings _timings;
    std::unique_ptr<DevnetEnv> _env;
    LoadingOverlay _overlay;
    std::unique_ptr<EncryptedFileStore> _store;
    std::unique_ptr<SecureStorage> _storage;
    std::unique_ptr<AuthLocalDataSource> _local;
    std::unique_ptr<InternetIdentityService> _identity;
    std::unique_ptr<AuthRepositoryImpl> _authRepository;
    std::unique_ptr<AppCubit> _appCubit;
    std::unique_ptr<Network> _network;
    std::unique_ptr<HomeRemoteDataSource> _homeDataSource;
    std::unique_ptr<HomeRepositoryImpl> _homeRepository;
    std::unique_ptr<WalletCubit> _wallet;
    std::unique_ptr<HomeCubit> _home;
};

} // namespace norvane::test
