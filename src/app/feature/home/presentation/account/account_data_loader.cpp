#include "feature/home/presentation/account/account_data_loader.h"

#include "core/error/norvane_error.h"
#include "core/logger/log.h"
#include "core/overlay/loading_overlay.h"
#include "feature/home/domain/home_repository.h"
#include "feature/home/domain/reward_history_window.h"

#include <QPointer>

namespace norvane {

AccountDataLoader::AccountDataLoader(HomeRepository* repository, LoadingOverlay* overlay,
                                     IdentityProvider identity, RewardHistoryCall rewardHistoryCall,
                                     QObject* parent)
    : QObject(parent)
    , _repository(repository)
    , _overlay(overlay)
    , _identity(std::move(identity))
    , _rewardHistoryCall(std::move(rewardHistoryCall))
    , _now([] { return QDateTime::currentDateTime(); }) {}

void AccountDataLoader::setClock(std::function<QDateTime()> now) {
    _now = std::move(now);
}

InternetIdentityEntity AccountDataLoader::signedInIdentity() const {
    std::optional<InternetIdentityEntity> identity = _identity ? _identity() : std::nullopt;
    if (!identity) {
        throw NorvaneError(QStringLiteral("Nobody is signed in"));
    }
    return *identity;
}

QString AccountDataLoader::getPrincipalId() const {
    return signedInIdentity().principalId;
}

QList<RewardHistoryEntity> AccountDataLoader::createDefaultReward() const {
    return norvane::createDefaultReward(getPrincipalId(), _now());
}

QCoro::Task<void> AccountDataLoader::getUserData() {
    const QPointer<AccountDataLoader> self(this);
    {
        const OverlayScope overlay(_overlay);
        Q_EMIT statusChanged(RequestStatus::loading);
        const auto result = co_await _repository->getUserData();
        if (!self) {
            co_return;
        }
        if (result.isLeft()) {
            Q_EMIT userDataLoaded(RequestStatus::failure, std::nullopt);
        } else {
            Q_EMIT userDataLoaded(RequestStatus::success, result.rightValue());
        }
    }
    startRewardHistory();
}

QCoro::Task<void> AccountDataLoader::startRewardHistory() {
    try {
        co_await getRewardHistory();
    } catch (const std::exception&) {
        // Logged by the load itself; a load started without waiting ends here.
    }
}

QCoro::Task<void> AccountDataLoader::getRewardHistory() {
    const QPointer<AccountDataLoader> self(this);
    const OverlayScope overlay(_overlay);
    bool failed = false;
    try {
        const InternetIdentityEntity identity = signedInIdentity();
        const QDateTime now = _now();
        const QJsonValue answer = co_await _rewardHistoryCall(identity);
        if (!self) {
            co_return;
        }
        const QList<RewardHistoryEntity> history =
            rewardHistoryFromAnswer(answer, now, identity.principalId);
        Q_EMIT rewardHistoriesChanged(history);
    } catch (const std::exception& e) {
        Log::error(QStringLiteral("Failed to Get Reward History ") % errorText(e), errorTrace(e));
        failed = true;
    }
    if (failed && self) {
        // Throws when nobody is signed in: the load then ends with that error.
        Q_EMIT rewardHistoriesChanged(createDefaultReward());
    }
}

} // namespace norvane
