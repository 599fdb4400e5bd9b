#pragma once

#include "core/cubit/base_cubit.h"
#include "feature/app/data/entities/internet_identity_entity.h"
#include "feature/home/presentation/cubit/wallet_state.h"
#include "feature/ledger/owed_mint.h"
#include "feature/wallet/chain_settings.h"
#include "feature/wallet/wallet_timings.h"

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include <evm/serial_queue.h>

#include <QList>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

namespace norvane {

class ActivityLedger;
class AppCubit;
class NorvaneWalletService;

// How the on-chain recording of one result went: the transactions that went through,
// and the failure that stopped it, if any. `owed`: the reward is kept in the ledger and
// tried again until both transactions are mined.
struct OnChainRecord {
    QString recordTx;
    QString mintTx;
    std::optional<QString> failure;
    bool owed = false;
};

// The wallet controller: makes sure the signed-in user has a smart wallet, and records
// delivered results on chain and mints the points they earned. Neither operation lets an
// error escape; failures are logged.
//
// With a ledger, every granted reward is owed until the chain shows both its record and its
// mint: the entry is written before the first transaction is sent, each transaction's hash
// and nonce before it leaves. Owed rewards are settled when the ledger is given (the start),
// on settleOwedNow() (the node reconnected) and on a timer with backoff. Settling asks the
// chain first and sends only the step it does not show.
class WalletCubit : public BaseCubit<WalletState> {
    Q_OBJECT
public:
    // The signed-in identity, if any.
    using IdentityProvider = std::function<std::optional<InternetIdentityEntity>()>;
    // The chain settings, read when a service is built.
    using SettingsProvider = std::function<ChainSettings()>;
    // The ledger's key of a task of this process.
    using TaskKeys = std::function<QString(quint64 task)>;

    // Reads the identity from the session controller and the settings from the
    // configuration record.
    explicit WalletCubit(AppCubit* appCubit, WalletTimings timings = {}, QObject* parent = nullptr);
    WalletCubit(IdentityProvider identity, SettingsProvider settings, WalletTimings timings = {},
                QObject* parent = nullptr);
    ~WalletCubit() override;

    // Status loading, then success with the service and the wallet; stays loading when
    // anything fails.
    QCoro::Task<void> connectNorvaneWallet();
    // Records the text in the registry, waits 5 seconds, then mints the earning to the
    // owner. No mint follows a failed recording.
    QCoro::Task<void> storeStringHash(QString text, double earning);
    // storeStringHash, telling how it went; `task` names the reward's row in the ledger.
    QCoro::Task<OnChainRecord> recordResult(QString text, double earning, quint64 task = 0);

    // The service held in the state, or a new one (not put into the state).
    std::shared_ptr<NorvaneWalletService> getService() const;

    // Keeps owed rewards in `ledger` from now on and starts settling those it holds; none
    // (before the ledger closes) stops using it.
    void setLedger(ActivityLedger* ledger, TaskKeys taskKeys = {});
    // Tries every owed reward now, whenever its next try was due.
    void settleOwedNow();
    // A pass over the owed rewards; `all` ignores when each was due.
    QCoro::Task<void> settleOwed(bool all);
    // The owed rewards as last read from the ledger.
    const QList<OwedMintNote>& owedNotes() const { return _owedNotes; }
    int owedMints() const { return static_cast<int>(_owedNotes.size()); }
    const WalletTimings& timings() const { return _timings; }

Q_SIGNALS:
    void owedChanged();

private:
    QString ownerKey() const;
    ActivityLedger& ledger() const;
    // Records and mints one owed reward, sending only what the chain does not show.
    QCoro::Task<OnChainRecord> settle(OwedMint entry);
    QCoro::Task<void> noteFailure(const OwedMint& entry, const QString& error);
    QCoro::Task<void> refreshOwed();
    void scheduleNextPass();

    IdentityProvider _identity;
    SettingsProvider _settings;
    WalletTimings _timings;
    ActivityLedger* _ledger = nullptr;
    TaskKeys _taskKeys;
    QList<OwedMintNote> _owedNotes;
    QTimer _retryTimer;
    // One settlement at a time, so no two ever work on the same reward.
    evm::SerialQueue _settling;
    bool _passWaiting = false;
    // Last, so it goes first: no coroutine of this controller resumes into it after.
    TaskScope _waits;
};

} // namespace norvane
