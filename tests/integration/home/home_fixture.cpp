/*
 * Builds the whole client stack around a local devnet, so that tests drive a real controller and
 * ask the gateway what it sees. start() launches the devnet, then creates storage, identity,
 * session, network and controller in order of dependency, and finally signs in. Each object holds
 * plain pointers to earlier ones, so the order of the members in the class matters as well.
 * Gateway queries travel over the devnet's fault channel and are narrowed to the signed-in
 * principal.
 */
#include "home_fixture.h"

#include "core/network/network.h"
#include "core/storage/master_key_provider.h"
#include "core/storage/secure_storage.h"
#include "feature/app/data/datasources/auth_local_data_source.h"
#include "feature/app/data/repositories/auth_repository_impl.h"
#include "feature/app/presentation/cubit/app_cubit.h"
#include "feature/app/services/internet_identity_service.h"
#include "feature/home/data/home_remote_data_source.h"
#include "feature/home/data/home_repository_impl.h"
#include "feature/home/data/reward_history_call.h"
#include "feature/home/presentation/cubit/home_cubit.h"
#include "feature/home/presentation/cubit/wallet_cubit.h"

#include "core/async/task.h"
#include "temporary_home.h"
#include <QJsonArray>
#include <QJsonDocument>

namespace norvane::test {

HomeTimings connectionTimings(std::chrono::milliseconds nodeWatchdog, ReconnectPolicy reconnect) {
    HomeTimings timings;
    timings.registrationSettle = std::chrono::milliseconds(200);
    timings.nodeWatchdog = nodeWatchdog;
    timings.reconnect = reconnect;
    // Only the waits are shared: maxAttempts and stablePeriod do not carry over to keeping on
    // trying.
    timings.retry = {.base = reconnect.base, .cap = reconnect.cap};
    return timings;
}

HomeFixture::HomeFixture(QStringList pieces, HomeTimings timings)
    : _devnet(std::move(pieces))
    , _timings(timings) {}

// The controller goes while the devnet still runs; otherwise it would see its connections break
// and react to that during teardown.
HomeFixture::~HomeFixture() {
    _home.reset();
    _devnet.stop();
}

QString HomeFixture::start() {
    // Comes first, so that whatever is started or stored afterwards finds the temporary home in
    // place.
    norvane::test::useTemporaryHome(_folder);
    const QString failure = _devnet.start();
    // On this return nothing below exists yet, so home(), env() and the other accessors must not
    // be used after a failed start.
    if (!failure.isEmpty()) {
        return failure;
    }
    _env = std::make_unique<DevnetEnv>(_devnet);
    _store = std::make_unique<EncryptedFileStore>(
        _folder.path() + u"/store.bin",
        MasterKeyProvider(_folder.path() + u"/store.key", MasterKeyProvider::Backend::file));
    _storage = std::make_unique<SecureStorage>(*_store);
    _local = std::make_unique<AuthLocalDataSource>(SecureStorage(*_store));
    _identity = std::make_unique<InternetIdentityService>(_local.get());
    _authRepository = std::make_unique<AuthRepositoryImpl>(nullptr, _identity.get(), _local.get());
    _appCubit =
        std::make_unique<AppCubit>(_authRepository.get(), _local.get(), _identity.get(), &_overlay);
    _network = std::make_unique<Network>(_storage.get());
    QCoro::waitFor(_network->initialize());
    _homeDataSource = std::make_unique<HomeRemoteDataSource>(_network.get());
    _homeRepository = std::make_unique<HomeRepositoryImpl>(_homeDataSource.get());
    _wallet = std::make_unique<WalletCubit>(_appCubit.get());
    renewHome();

    QCoro::waitFor(_appCubit->loginDummyUser());
    if (!_appCubit->state().iid || !_appCubit->state().iid->agent) {
        return QStringLiteral("the device sign-in gave no identity");
    }
    // The network knows a principal once it has called the node canister.
    QCoro::waitFor(getUserRewardHistory(*_appCubit->state().iid));
    return {};
}

void HomeFixture::renewHome() {
    // The old controller is destroyed before the new one is built, so two never share the session
    // and overlay. References from home() and signal connections to the old one end here.
    _home.reset();
    _home = std::make_unique<HomeCubit>(_appCubit.get(), _homeRepository.get(), _identity.get(),
                                        _wallet.get(), &_overlay, _timings);
}

// A reply that is not a JSON object comes back as an empty object, which gatewayConnections()
// turns into an empty list.
QJsonObject HomeFixture::gateway(const QJsonObject& command) const {
    return QJsonDocument::fromJson(_devnet.fault(QStringLiteral("gateway"), command)).object();
}

QList<QJsonObject> HomeFixture::gatewayConnections() const {
    const QString principal =
        _appCubit->state().iid ? _appCubit->state().iid->principalId : QString();
    QList<QJsonObject> mine;
    const QJsonArray all = gateway({{QStringLiteral("action"), QStringLiteral("list")}})
                               .value(u"connections")
                               .toArray();
    for (const QJsonValue& connection : all) {
        // Connections that are open but not yet registered are left out, so a size of 0 means none
        // registered for this user, not that no socket is open.
        if (connection[u"principal"].toString() == principal &&
            connection[u"registered"].toBool()) {
            mine.append(connection.toObject());
        }
    }
    return mine;
}

} // namespace norvane::test
