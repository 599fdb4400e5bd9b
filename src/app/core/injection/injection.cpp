#include "core/injection/injection.h"

#include "core/error/norvane_error.h"
#include "core/network/network.h"
#include "core/storage/secure_storage.h"
#include "feature/app/data/datasources/auth_local_data_source.h"
#include "feature/app/data/repositories/auth_repository_impl.h"
#include "feature/app/presentation/cubit/app_cubit.h"
#include "feature/app/services/internet_identity_service.h"
#include "feature/app/services/twitter_service.h"
#include "feature/home/data/home_remote_data_source.h"
#include "feature/home/data/home_repository_impl.h"
#include "feature/home/presentation/cubit/home_cubit.h"
#include "feature/home/presentation/cubit/wallet_cubit.h"

namespace norvane {

Injection::Injection(LoadingOverlay* overlay)
    : _overlay(overlay) {
    _secureStorage = std::make_unique<SecureStorage>();
    _created.append(QStringLiteral("SecureStorage"));
}

Injection::~Injection() = default;

template <class T, class Factory>
T& Injection::lazy(std::unique_ptr<T>& slot, const char* name, Factory&& make) {
    if (!slot) {
        slot = make();
        _created.append(QString::fromLatin1(name));
    }
    return *slot;
}

QCoro::Task<void> Injection::configureDependencies() {
    if (!_network) {
        _network = std::make_unique<Network>(_secureStorage.get());
        _created.append(QStringLiteral("Network"));
        co_await _network->initialize();
    }
}

SecureStorage& Injection::secureStorage() {
    return *_secureStorage;
}

AuthLocalDataSource& Injection::authLocalDataSource() {
    return lazy(_authLocalDataSource, "AuthLocalDataSource",
                [this] { return std::make_unique<AuthLocalDataSource>(secureStorage()); });
}

Network& Injection::network() {
    if (!_network) {
        throw NorvaneError(QStringLiteral("Network is used before configureDependencies()"));
    }
    return *_network;
}

TwitterService& Injection::twitterService() {
    return lazy(_twitterService, "TwitterService",
                [this] { return std::make_unique<TwitterService>(&network()); });
}

HomeRemoteDataSource& Injection::homeRemoteDataSource() {
    return lazy(_homeRemoteDataSource, "HomeRemoteDataSource",
                [this] { return std::make_unique<HomeRemoteDataSource>(&network()); });
}

InternetIdentityService& Injection::internetIdentityService() {
    return lazy(_internetIdentityService, "InternetIdentityService", [this] {
        return std::make_unique<InternetIdentityService>(&authLocalDataSource());
    });
}

HomeRepository& Injection::homeRepository() {
    return lazy(_homeRepository, "HomeRepository", [this]() -> std::unique_ptr<HomeRepository> {
        return std::make_unique<HomeRepositoryImpl>(&homeRemoteDataSource());
    });
}

AuthRepository& Injection::authRepository() {
    return lazy(_authRepository, "AuthRepository", [this]() -> std::unique_ptr<AuthRepository> {
        return std::make_unique<AuthRepositoryImpl>(&twitterService(), &internetIdentityService(),
                                                    &authLocalDataSource());
    });
}

AppCubit& Injection::appCubit() {
    const bool creating = !_appCubit;
    AppCubit& cubit = lazy(_appCubit, "AppCubit", [this] {
        return std::make_unique<AppCubit>(&authRepository(), &authLocalDataSource(),
                                          &internetIdentityService(), _overlay);
    });
    if (creating) {
        // A 401 from any server signs the user out.
        network().setUnauthorizedHandler([&cubit] { cubit.onLogout(); });
    }
    return cubit;
}

WalletCubit& Injection::walletCubit() {
    return lazy(_walletCubit, "WalletCubit", [this] {
        return std::make_unique<WalletCubit>(&appCubit(), WalletTimings::forThisBuild());
    });
}

HomeCubit& Injection::homeCubit() {
    return lazy(_homeCubit, "HomeCubit", [this] {
        return std::make_unique<HomeCubit>(&appCubit(), &homeRepository(),
                                           &internetIdentityService(), &walletCubit(), _overlay);
    });
}

} // namespace norvane
