/*
 * Derives new controller states from an existing one, which stays unchanged. copyWith overlays the
 * given changes on a full copy, while setOff starts from an empty state and carries over what
 * outlives a switch-off. The two complement each other: a null connection or an empty optional
 * means "not given" to copyWith, so clearing those fields takes setOff.
 */
#include "feature/home/presentation/cubit/home_state.h"

namespace norvane {

HomeState HomeState::copyWith(HomeStateChanges changes) const {
    HomeState next = *this;
    next.status = changes.status.value_or(status);
    if (changes.userDataEntity) {
        next.userDataEntity = std::move(changes.userDataEntity);
    }
    next.isActive = changes.isActive.value_or(isActive);
    if (changes.nodeWebSocket) {
        next.nodeWebSocket = std::move(changes.nodeWebSocket);
    }
    if (changes.rpcWebsocket) {
        next.rpcWebsocket = std::move(changes.rpcWebsocket);
    }
    next.isScraping = changes.isScraping.value_or(isScraping);
    next.internetSpeed = changes.internetSpeed.value_or(internetSpeed);
    next.internetPing = changes.internetPing.value_or(internetPing);
    // An empty list that is given does replace the old history; just an absent one keeps it.
    if (changes.rewardHistories) {
        next.rewardHistories = std::move(*changes.rewardHistories);
    }
    if (changes.scrapData) {
        next.scrapData = std::move(changes.scrapData);
    }
    // Assigned without a check, so any later copyWith clears the notice.
    next.snackbarMessage = std::move(changes.snackbarMessage);
    if (changes.startScrapingTime) {
        next.startScrapingTime = std::move(changes.startScrapingTime);
    }
    next.reconnectAttempts = changes.reconnectAttempts.value_or(reconnectAttempts);
    return next;
}

// A field added to HomeState is reset here unless it is also copied below.
HomeState HomeState::setOff() const {
    HomeState off;
    off.status = status;
    off.userDataEntity = userDataEntity;
    off.internetSpeed = internetSpeed;
    off.internetPing = internetPing;
    off.rewardHistories = rewardHistories;
    return off;
}

} // namespace norvane
