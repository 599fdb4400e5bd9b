#pragma once

#include "core/cubit/base_cubit.h"
#include "feature/app/data/entities/internet_identity_entity.h"
#include "feature/home/presentation/cubit/wallet_state.h"
#include "feature/wallet/chain_settings.h"

#include "core/async/task.h"
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace norvane {

class AppCubit;
class NorvaneWalletService;

// How the on-chain recording of one result went: the transactions that went through,
// and the failure that stopped it, if any.
struct OnChainRecord {
    QString recordTx;
    QString mintTx;
    std::optional<QString> failure;
};

// The wallet controller: makes sure the signed-in user has a smart wallet, and records
// delivered results on chain and mints the points they earned. Neither operation lets an
// error escape; failures are logged.
class WalletCubit : public BaseCubit<WalletState> {
    Q_OBJECT
public:
    // The signed-in identity, if any.
    using IdentityProvider = std::function<std::optional<InternetIdentityEntity>()>;
    // The chain settings, read when a service is built.
    using SettingsProvider = std::function<ChainSettings()>;

    // Reads the identity from the session controller and the settings from the
    // configuration record.
    explicit WalletCubit(AppCubit* appCubit, QObject* parent = nullptr);
    WalletCubit(IdentityProvider identity, SettingsProvider settings, QObject* parent = nullptr);
    ~WalletCubit() override;

    // Status loading, then success with the service and the wallet; stays loading when
    // anything fails.
    QCoro::Task<void> connectNorvaneWallet();
    // Records the text in the registry, waits 5 seconds, then mints the earning to the
    // owner. No mint follows a failed recording.
    QCoro::Task<void> storeStringHash(QString text, double earning);
    // storeStringHash, telling how it went.
    QCoro::Task<OnChainRecord> recordResult(QString text, double earning);

    // The service held in the state, or a new one (not put into the state).
    std::shared_ptr<NorvaneWalletService> getService() const;

private:
    QString ownerKey() const;

    IdentityProvider _identity;
    SettingsProvider _settings;
};

} // namespace norvane
