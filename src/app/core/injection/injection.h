#pragma once

#include "core/async/task.h"
#include <QStringList>
#include <memory>

namespace norvane {

class AppCubit;
class AuthLocalDataSource;
class AuthRepository;
class HomeCubit;
class HomeRemoteDataSource;
class HomeRepository;
class InternetIdentityService;
class LoadingOverlay;
class Network;
class SecureStorage;
class TwitterService;
class WalletCubit;

// The composition root: one instance of each service for the whole process, created in
// the documented dependency order. SecureStorage is given at once, Network is created
// and initialised during configureDependencies(), the rest on first lookup. Nothing is
// released before the process ends.
class Injection {
public:
    explicit Injection(LoadingOverlay* overlay);
    ~Injection();
    Injection(const Injection&) = delete;
    Injection& operator=(const Injection&) = delete;

    QCoro::Task<void> configureDependencies();

    SecureStorage& secureStorage();
    AuthLocalDataSource& authLocalDataSource();
    Network& network();
    TwitterService& twitterService();
    HomeRemoteDataSource& homeRemoteDataSource();
    InternetIdentityService& internetIdentityService();
    HomeRepository& homeRepository();
    AuthRepository& authRepository();
    AppCubit& appCubit();
    WalletCubit& walletCubit();
    HomeCubit& homeCubit();

    // Names of the services in the order they were created.
    const QStringList& creationOrder() const { return _created; }

private:
    template <class T, class Factory>
    T& lazy(std::unique_ptr<T>& slot, const char* name, Factory&& make);

    LoadingOverlay* _overlay;
    QStringList _created;
    std::unique_ptr<SecureStorage> _secureStorage;
    std::unique_ptr<AuthLocalDataSource> _authLocalDataSource;
    std::unique_ptr<Network> _network;
    std::unique_ptr<TwitterService> _twitterService;
    std::unique_ptr<HomeRemoteDataSource> _homeRemoteDataSource;
    std::unique_ptr<InternetIdentityService> _internetIdentityService;
    std::unique_ptr<HomeRepository> _homeRepository;
    std::unique_ptr<AuthRepository> _authRepository;
    std::unique_ptr<AppCubit> _appCubit;
    std::unique_ptr<WalletCubit> _walletCubit;
    std::unique_ptr<HomeCubit> _homeCubit;
};

} // namespace norvane
