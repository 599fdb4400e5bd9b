#include "feature/home/presentation/cubit/wallet_cubit.h"

#include "core/async/detached.h"
#include "core/error/norvane_error.h"
#include "core/logger/log.h"
#include "feature/app/presentation/cubit/app_cubit.h"
#include "feature/ledger/activity_ledger.h"
#include "feature/wallet/fixed_wait.h"
#include "feature/wallet/mint_amount.h"
#include "feature/wallet/norvane_data_integrity_service.h"
#include "feature/wallet/norvane_point_service.h"
#include "feature/wallet/norvane_wallet_service.h"
#include "feature/wallet/owed_step_check.h"
#include "feature/wallet/owner_key.h"

#include <evm/hex.h>
#include <evm/json_rpc_client.h>
#include <evm/keccak.h>
#include <evm/private_key.h>
#include <evm/transaction_receipt.h>

#include <QPointer>
#include <QStringBuilder>
#include <QUrl>
#include <algorithm>
#include <chrono>

namespace norvane {

namespace {

// A pass is never scheduled sooner than this after the last one, whatever is due.
constexpr std::chrono::milliseconds shortestPause{100};

QString stepName(OwedStep step) {
    return step == OwedStep::record ? QStringLiteral("record") : QStringLiteral("mint");
}

} // namespace

WalletCubit::WalletCubit(AppCubit* appCubit, WalletTimings timings, QObject* parent)
    : WalletCubit([appCubit] { return appCubit->state().iid; }, &ChainSettings::fromEnv, timings,
                  parent) {}

WalletCubit::WalletCubit(IdentityProvider identity, SettingsProvider settings,
                         WalletTimings timings, QObject* parent)
    : BaseCubit<WalletState>(WalletState{}, parent)
    , _identity(std::move(identity))
    , _settings(std::move(settings))
    , _timings(timings) {
    _retryTimer.setSingleShot(true);
    connect(&_retryTimer, &QTimer::timeout, this, [this] { startDetached(settleOwed(false)); });
}

WalletCubit::~WalletCubit() = default;

QString WalletCubit::ownerKey() const {
    const std::optional<InternetIdentityEntity> iid = _identity();
    if (!iid) {
        throw NorvaneError(QStringLiteral("No signed-in identity"));
    }
    return ownerKeyFromPrincipal(iid->principalId);
}

ActivityLedger& WalletCubit::ledger() const {
    if (_ledger == nullptr) {
        throw NorvaneError(QStringLiteral("The activity ledger is closed"));
    }
    return *_ledger;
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
        auto connecting = _waits.wait(service->connectWithPrivateKey(key));
        NorvaneWalletEntity entity = co_await connecting;
        publish(state().copyWith({RequestStatus::success, std::move(service), std::move(entity)}));
    } catch (const std::exception& e) {
        Log::error(QStringLiteral("Failed to Connecting Norvane Wallet ") % errorText(e),
                   errorTrace(e));
    }
}

QCoro::Task<void> WalletCubit::storeStringHash(QString text, double earning) {
    co_await recordResult(std::move(text), earning);
}

QCoro::Task<OnChainRecord> WalletCubit::recordResult(QString text, double earning, quint64 task) {
    Log::info(QStringLiteral("Starting Storing Scrap Data to Contract"));
    OwedMint entry;
    try {
        const std::optional<InternetIdentityEntity> iid = _identity();
        if (!iid) {
            throw NorvaneError(QStringLiteral("No signed-in identity"));
        }
        // The owner key is checked here, before anything is kept or sent.
        ownerKeyFromPrincipal(iid->principalId);
        entry.principal = iid->principalId;
    } catch (const std::exception& e) {
        Log::error(QStringLiteral("Failed on Storing/Minting ") % errorText(e), errorTrace(e));
        OnChainRecord refused;
        refused.failure = errorText(e);
        co_return refused;
    }
    entry.resultHash = evm::toHex(evm::keccak256(text.toUtf8()));
    entry.resultText = std::move(text);
    entry.earning = earning;
    entry.createdAt = QDateTime::currentDateTimeUtc();
    entry.taskKey = task != 0 && _taskKeys ? _taskKeys(task) : QString();
    if (_ledger != nullptr) {
        auto writing = _waits.wait(_ledger->addOwedMint(entry));
        const OwedInsert written = co_await writing;
        if (written.error.isEmpty()) {
            entry.id = written.id;
            // Counted as owed from now on, until both transactions are mined.
            co_await refreshOwed();
        } else {
            // Without the ledger the reward is still recorded and minted, once, now.
            Log::error(QStringLiteral("Cannot keep the reward owed: ") % written.error);
        }
    }
    evm::SerialQueue::LockAwaiter waitForTurn = _settling.lock();
    const evm::SerialQueue::Guard turn = co_await waitForTurn;
    auto settling = _waits.wait(settle(entry));
    OnChainRecord record = co_await settling;
    if (record.failure) {
        Log::error(QStringLiteral("Failed on Storing/Minting ") % *record.failure);
        if (entry.id != 0) {
            record.owed = true;
            co_await noteFailure(entry, *record.failure);
        }
    }
    if (entry.id != 0) {
        co_await refreshOwed();
    }
    co_return record;
}

QCoro::Task<OnChainRecord> WalletCubit::settle(OwedMint entry) {
    OnChainRecord record;
    record.recordTx = entry.recordTx;
    record.mintTx = entry.mintTx;
    const QPointer<WalletCubit> self(this);
    try {
        const ChainSettings settings = _settings();
        const QString key = ownerKeyFromPrincipal(entry.principal);
        const evm::Address funding = evm::PrivateKey::fromHex(settings.fundingPk).address();
        evm::JsonRpcClient chain{QUrl(settings.chainRpcUrl)};
        // Each transaction is in the ledger, hash and nonce, before it leaves.
        const auto planFor = [self, &entry](OwedStep step, std::optional<quint64> nonce) {
            SendPlan plan;
            if (nonce) {
                plan.nonce = evm::Uint256(*nonce);
            }
            if (entry.id == 0) {
                return plan;
            }
            plan.beforeSend = [self, id = entry.id, step](QString hash,
                                                          quint64 used) -> QCoro::Task<void> {
                if (!self) {
                    throw NorvaneError(QStringLiteral("The wallet controller has ended"));
                }
                auto noting = self->_waits.wait(
                    self->ledger().noteOwedSent(id, step, std::move(hash), qint64(used)));
                const QString failure = co_await noting;
                if (!failure.isEmpty()) {
                    throw NorvaneError(failure);
                }
            };
            return plan;
        };
        const auto noteMined = [this, &entry](OwedStep step,
                                              const QString& hash) -> QCoro::Task<void> {
            if (entry.id == 0) {
                co_return;
            }
            auto noting = _waits.wait(ledger().noteOwedMined(entry.id, step, hash));
            const QString failure = co_await noting;
            if (!failure.isEmpty()) {
                throw NorvaneError(failure);
            }
        };
        // What the chain shows of a step; a mined step is noted at once.
        const auto check = [&](OwedStep step) -> QCoro::Task<StepOnChain> {
            if (!entry.mined(step).isEmpty()) {
                co_return StepOnChain{StepOnChain::State::mined, entry.mined(step), {}};
            }
            auto asking =
                _waits.wait(checkStep(chain, funding, entry.sent(step), entry.lastNonce(step)));
            StepOnChain found = co_await asking;
            if (found.state == StepOnChain::State::mined) {
                Log::info(u"The " % stepName(step) % u" of " % entry.resultHash %
                          u" is on chain already: " % found.hash);
                co_await noteMined(step, found.hash);
            }
            co_return found;
        };

        StepOnChain recordStep = co_await check(OwedStep::record);
        if (recordStep.state == StepOnChain::State::missing) {
            if (entry.id != 0 && !entry.recordTxs.isEmpty() && entry.resultText.isEmpty()) {
                throw NorvaneError(QStringLiteral("The result text of the owed reward is gone"));
            }
            const std::unique_ptr<NorvaneDataIntegrityService> registry =
                NorvaneDataIntegrityService::init(settings.chainRpcUrl, settings.chainId,
                                                  settings.norvaneDataIntegrityRegistry,
                                                  settings.fundingPk);
            auto sending = _waits.wait(registry->storeStringHash(
                entry.resultText, planFor(OwedStep::record, recordStep.reuseNonce)));
            recordStep.hash = co_await sending;
            recordStep.state = StepOnChain::State::pending;
            entry.recordTxs.append(recordStep.hash);
            Log::info(QStringLiteral("STORED HASH TXN ID: ") % recordStep.hash);
            Log::info(QStringLiteral("Waiting for 5 seconds..."));
            // The whole pause, never less (fixedWait's precise timer).
            auto pause = _waits.wait(fixedWait(_timings.mintDelay));
            co_await pause;
        }
        record.recordTx = recordStep.hash;

        StepOnChain mintStep = co_await check(OwedStep::mint);
        if (mintStep.state == StepOnChain::State::missing) {
            const std::unique_ptr<NorvanePointService> points =
                NorvanePointService::init(settings.chainRpcUrl, settings.chainId,
                                          settings.norvanePoint, settings.fundingPk, key);
            auto sending = _waits.wait(points->mintNorvanePoint(
                mintAmount(entry.earning), planFor(OwedStep::mint, mintStep.reuseNonce)));
            mintStep.hash = co_await sending;
            mintStep.state = StepOnChain::State::pending;
            entry.mintTxs.append(mintStep.hash);
            Log::info(QStringLiteral("MINT HASH TXN ID: ") % mintStep.hash);
        }
        record.mintTx = mintStep.hash;

        // Settled once the chain has both: a step still pending is waited for, for a while.
        for (const auto& [step, found] :
             {std::pair{OwedStep::record, recordStep}, std::pair{OwedStep::mint, mintStep}}) {
            if (found.state == StepOnChain::State::mined || entry.id == 0) {
                continue;
            }
            auto mining = _waits.wait(chain.waitForReceipt(
                evm::decodeHexData(found.hash), _timings.receiptPoll, _timings.receiptTimeout));
            const evm::TransactionReceipt receipt = co_await mining;
            if (!receipt.succeeded) {
                throw NorvaneError(u"The " % stepName(step) % u" transaction " % found.hash %
                                   u" was reverted");
            }
            co_await noteMined(step, found.hash);
        }
        if (entry.id != 0) {
            auto settling =
                _waits.wait(ledger().settleOwedMint(entry.id, QDateTime::currentDateTimeUtc()));
            const QString failure = co_await settling;
            if (!failure.isEmpty()) {
                throw NorvaneError(failure);
            }
            Log::info(u"The reward for " % entry.resultHash % u" is recorded and minted");
        }
    } catch (const std::exception& e) {
        record.failure = errorText(e);
    }
    co_return record;
}

QCoro::Task<void> WalletCubit::noteFailure(const OwedMint& entry, const QString& error) {
    if (_ledger == nullptr) {
        co_return;
    }
    const QDateTime next =
        QDateTime::currentDateTimeUtc().addMSecs(_timings.retryDelay(entry.attempts + 1).count());
    auto noting = _waits.wait(_ledger->noteOwedFailure(entry.id, error, next));
    const QString failure = co_await noting;
    if (!failure.isEmpty()) {
        Log::error(QStringLiteral("Cannot note a failed settlement: ") % failure);
    }
}

void WalletCubit::setLedger(ActivityLedger* ledger, TaskKeys taskKeys) {
    _ledger = ledger;
    _taskKeys = std::move(taskKeys);
    _retryTimer.stop();
    if (_ledger != nullptr) {
        startDetached(settleOwed(true));
    }
}

void WalletCubit::settleOwedNow() {
    if (_ledger != nullptr) {
        startDetached(settleOwed(true));
    }
}

QCoro::Task<void> WalletCubit::settleOwed(bool all) {
    // A pass already waiting for its turn will read the ledger afresh when it runs.
    if (_passWaiting || _ledger == nullptr) {
        co_return;
    }
    _passWaiting = true;
    evm::SerialQueue::LockAwaiter waitForTurn = _settling.lock();
    const evm::SerialQueue::Guard turn = co_await waitForTurn;
    _passWaiting = false;
    try {
        auto reading = _waits.wait(ledger().openOwedMints());
        const QList<OwedMint> owed = co_await reading;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const OwedMint& entry : owed) {
            if (!all && entry.nextTryAt && *entry.nextTryAt > now) {
                continue;
            }
            Log::info(u"Settling the owed reward for " % entry.resultHash);
            auto settling = _waits.wait(settle(entry));
            const OnChainRecord record = co_await settling;
            if (record.failure) {
                Log::error(u"Failed to settle the owed reward for " % entry.resultHash % u": " %
                           *record.failure);
                co_await noteFailure(entry, *record.failure);
            }
        }
        co_await refreshOwed();
    } catch (const std::exception& e) {
        Log::error(QStringLiteral("Failed to settle the owed rewards ") % errorText(e),
                   errorTrace(e));
    }
}

QCoro::Task<void> WalletCubit::refreshOwed() {
    if (_ledger == nullptr) {
        co_return;
    }
    auto reading = _waits.wait(_ledger->openOwedMintNotes());
    QList<OwedMintNote> notes = co_await reading;
    if (notes != _owedNotes) {
        _owedNotes = std::move(notes);
        Q_EMIT owedChanged();
    }
    scheduleNextPass();
}

void WalletCubit::scheduleNextPass() {
    _retryTimer.stop();
    std::optional<QDateTime> next;
    for (const OwedMintNote& note : std::as_const(_owedNotes)) {
        const QDateTime due = note.nextTryAt.value_or(QDateTime::currentDateTimeUtc());
        if (!next || due < *next) {
            next = due;
        }
    }
    if (!next) {
        return;
    }
    const qint64 wait = QDateTime::currentDateTimeUtc().msecsTo(*next);
    _retryTimer.start(std::max(shortestPause, std::chrono::milliseconds(wait)));
}

} // namespace norvane
