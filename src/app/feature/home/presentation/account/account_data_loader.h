#pragma once

#include "feature/app/data/entities/internet_identity_entity.h"
#include "feature/app/presentation/cubit/request_status.h"
#include "feature/home/data/entities/reward_history_entity.h"
#include "feature/home/data/entities/user_data_entity.h"

#include "core/async/task.h"
#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <functional>
#include <optional>

namespace norvane {

class HomeRepository;
class LoadingOverlay;

// The account loads of the node controller: the account summary and the 30-day reward
// history. The controller keeps the results in its state from the signals; the loader
// holds no state of its own.
class AccountDataLoader : public QObject {
    Q_OBJECT
public:
    // The signed-in identity, if any (the session controller's `iid`).
    using IdentityProvider = std::function<std::optional<InternetIdentityEntity>()>;
    // The node canister's answer to `getUserRewardHistory`, in its JSON form.
    using RewardHistoryCall = std::function<QCoro::Task<QJsonValue>(InternetIdentityEntity)>;

    AccountDataLoader(HomeRepository* repository, LoadingOverlay* overlay,
                      IdentityProvider identity, RewardHistoryCall rewardHistoryCall,
                      QObject* parent = nullptr);

    // Overlay shown; status loading; the summary from the repository; then the result
    // (success with the entity, or failure without one); overlay hidden; then the
    // reward history load, started without waiting.
    QCoro::Task<void> getUserData();
    // Overlay shown for the whole load. On any failure "Failed to Get Reward History "
    // is logged and the default row emitted. Nobody signed in: that error escapes after
    // being logged, with nothing emitted.
    QCoro::Task<void> getRewardHistory();
    // The default row for the signed-in principal at the present moment; throws
    // NorvaneError when nobody is signed in.
    QList<RewardHistoryEntity> createDefaultReward() const;
    // The signed-in principal's text; throws NorvaneError when nobody is signed in.
    QString getPrincipalId() const;

    // The present local time, for tests.
    void setClock(std::function<QDateTime()> now);

Q_SIGNALS:
    void statusChanged(norvane::RequestStatus status);
    void userDataLoaded(norvane::RequestStatus status,
                        std::optional<norvane::UserDataEntity> userDataEntity);
    void rewardHistoriesChanged(QList<norvane::RewardHistoryEntity> rewardHistories);

private:
    QCoro::Task<void> startRewardHistory();
    InternetIdentityEntity signedInIdentity() const;

    HomeRepository* _repository;
    LoadingOverlay* _overlay;
    IdentityProvider _identity;
    RewardHistoryCall _rewardHistoryCall;
    std::function<QDateTime()> _now;
};

} // namespace norvane
