#pragma once

#include "core/cubit/base_cubit.h"
#include "feature/app/data/entities/internet_identity_entity.h"
#include "feature/app/data/entities/twitter_entity.h"
#include "feature/app/presentation/cubit/request_status.h"

#include <QString>
#include <memory>
#include <optional>

namespace norvane {

// What a copyWith changes. status, appAction and isLoggedIn keep their value when not
// given; iid, newIdentity, twitter and twitterAuthUrl become none when not given.
struct AppStateChanges {
    std::optional<RequestStatus> status{};
    std::optional<AppAction> appAction{};
    std::optional<InternetIdentityEntity> iid{};
    std::shared_ptr<ic::Ed25519Identity> newIdentity{};
    std::optional<TwitterEntity> twitter{};
    std::optional<bool> isLoggedIn{};
    std::optional<QString> twitterAuthUrl{};
};

// The session state.
struct AppState {
    RequestStatus status = RequestStatus::initial;
    AppAction appAction = AppAction::none;
    std::optional<InternetIdentityEntity> iid;
    std::shared_ptr<ic::Ed25519Identity> newIdentity;
    std::optional<TwitterEntity> twitter;
    bool isLoggedIn = false;
    std::optional<QString> twitterAuthUrl;

    bool operator==(const AppState&) const = default;

    // Signed in with an identity and a linked X account: a session the home screen serves.
    bool isWholeSession() const { return isLoggedIn && iid && twitter; }

    AppState copyWith(AppStateChanges changes) const {
        return AppState{
            changes.status.value_or(status),
            changes.appAction.value_or(appAction),
            std::move(changes.iid),
            std::move(changes.newIdentity),
            std::move(changes.twitter),
            changes.isLoggedIn.value_or(isLoggedIn),
            std::move(changes.twitterAuthUrl),
        };
    }
};

} // namespace norvane
