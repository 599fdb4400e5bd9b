#include "feature/home/presentation/cubit/wallet_cubit.h"

#include "core/error/norvane_error.h"
#include "core/logger/log.h"
#include "feature/app/presentation/cubit/app_cubit.h"
#include "feature/wallet/fixed_wait.h"
#include "feature/wallet/mint_amount.h"
#include "feature/wallet/norvane_data_integrity_service.h"
#include "feature/wallet/norvane_point_service.h"
#include "feature/wallet/norvane_wallet_service.h"
#include "feature/wallet/owner_key.h"

#include <QStringBuilder>
#include <chrono>

namespace norvane {

namespace {

// Between recording a result and minting its points.
constexpr std::chrono::seconds mintDelay{5};

} // namespace

WalletCubit::WalletCubit(AppCubit* appCubit, QObject* parent)
    : WalletCubit([appCubit] { return appCubit->state().iid; }, &ChainSettings::fromEnv, parent) {}

WalletCubit::WalletCubit(IdentityProvider identity, SettingsProvider settings, QObject* parent)
    : BaseCubit<WalletState>(WalletState{}, parent)
    , _identity(std::move(identity))
    , _settings(std::move(settings)) {}

WalletCubit::~WalletCubit() = default;

QString WalletCubit::ownerKey() const {
    const std::optional<InternetIdentityEntity> iid = _identity();
    if (!iid) {
        throw NorvaneError(QStringLiteral("No signed-in identity"));
    }
    return ownerKeyFromPrincipal(iid->principalId);
}

std::shared_ptr<NorvaneWalletService> WalletCubit::getService() const {
    if (state().norvaneWalletService) {
        return state().norvaneWalletService;
    }
    const ChainSettings settings = _settings();
    return std::make_shared<NorvaneWalletService>(
        settings.chainRpcUrl, settings.chainId, settings.norvaneWalletFactory, settings.fundingPk);
}

QCoro::Task<void> WalletCubit::connectNorvaneWallet() {
    publish(state().copyWith({RequestStatus::loading}));
    try {
        std::shared_ptr<NorvaneWalletService> service = getService();
        const QString key = ownerKey();
        NorvaneWalletEntity entity = co_await service->connectWithPrivateKey(key);
        publish(state().copyWith({RequestStatus::success, std::move(service), std::move(entity)}));
    } catch (const std::exception& e) {
        Log::error(QStringLiteral("Failed to Connecting Norvane Wallet ") % errorText(e),
                   errorTrace(e));
    }
}

QCoro::Task<void> WalletCubit::storeStringHash(QString text, double earning) {
    co_await recordResult(std::move(text), earning);
}

QCoro::Task<OnChainRecord> WalletCubit::recordResult(QString text, double earning) {
    Log::info(QStringLiteral("Starting Storing Scrap Data to Contract"));
    OnChainRecord record;
    try {
        const QString key = ownerKey();
        const ChainSettings settings = _settings();
        const std::unique_ptr<NorvaneDataIntegrityService> registry =
            NorvaneDataIntegrityService::init(settings.chainRpcUrl, settings.chainId,
                                              settings.norvaneDataIntegrityRegistry,
                                              settings.fundingPk);
        record.recordTx = co_await registry->storeStringHash(std::move(text));
        Log::info(QStringLiteral("STORED HASH TXN ID: ") % record.recordTx);

        Log::info(QStringLiteral("Waiting for 5 seconds..."));
        co_await fixedWait(mintDelay);

        const std::unique_ptr<NorvanePointService> points = NorvanePointService::init(
            settings.chainRpcUrl, settings.chainId, settings.norvanePoint, settings.fundingPk, key);
        const evm::Uint256 amount = mintAmount(earning);
        record.mintTx = co_await points->mintNorvanePoint(amount);
        Log::info(QStringLiteral("MINT HASH TXN ID: ") % record.mintTx);
    } catch (const std::exception& e) {
        Log::error(QStringLiteral("Failed on Storing/Minting ") % errorText(e), errorTrace(e));
        record.failure = errorText(e);
    }
    co_return record;
}

} // namespace norvane
