#pragma once

#include "feature/app/presentation/cubit/request_status.h"
#include "feature/home/data/entities/reward_history_entity.h"
#include "feature/home/data/entities/user_data_entity.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace norvane {

class WebSocketConnection;

// What a copyWith changes. A field not given keeps its value, except snackbarMessage,
// which is absent unless given: a notice lives in exactly one published state.
struct HomeStateChanges {
    std::optional<RequestStatus> status{};
    std::optional<UserDataEntity> userDataEntity{};
    std::optional<bool> isActive{};
    std::shared_ptr<WebSocketConnection> nodeWebSocket{};
    std::shared_ptr<WebSocketConnection> rpcWebsocket{};
    std::optional<bool> isScraping{};
    std::optional<double> internetSpeed{};
    std::optional<int> internetPing{};
    std::optional<QList<RewardHistoryEntity>> rewardHistories{};
    std::optional<QString> scrapData{};
    std::optional<QString> snackbarMessage{};
    std::optional<QDateTime> startScrapingTime{};
    std::optional<int> reconnectAttempts{};
};

// The node controller's state. Connections compare by identity.
struct HomeState {
    RequestStatus status = RequestStatus::initial;
    std::optional<UserDataEntity> userDataEntity;
    bool isActive = false;
    std::shared_ptr<WebSocketConnection> nodeWebSocket;
    std::shared_ptr<WebSocketConnection> rpcWebsocket;
    bool isScraping = false;
    double internetSpeed = 0.0;
    int internetPing = 0;
    QList<RewardHistoryEntity> rewardHistories;
    std::optional<QString> scrapData;
    std::optional<QString> snackbarMessage;
    std::optional<QDateTime> startScrapingTime;
    int reconnectAttempts = 0;

    bool operator==(const HomeState&) const = default;

    HomeState copyWith(HomeStateChanges changes) const;
    // The node switched off: account figures, measurements and history stay; the rest is
    // back to its initial value.
    HomeState setOff() const;
};

} // namespace norvane
