#pragma once

#include "feature/app/presentation/cubit/request_status.h"
#include "feature/wallet/norvane_wallet_entity.h"

#include <memory>
#include <optional>

namespace norvane {

class NorvaneWalletService;

// What a copyWith changes: the status always; the service and the entity only when given.
struct WalletStateChanges {
    RequestStatus status;
    std::shared_ptr<NorvaneWalletService> norvaneWalletService{};
    std::optional<NorvaneWalletEntity> norvaneWalletEntity{};
};

// The wallet state: progress of the last connection, the service it used (reused by the
// next one) and its result. The service compares by identity.
struct WalletState {
    RequestStatus status = RequestStatus::initial;
    std::shared_ptr<NorvaneWalletService> norvaneWalletService;
    std::optional<NorvaneWalletEntity> norvaneWalletEntity;

    bool operator==(const WalletState&) const = default;

    WalletState copyWith(WalletStateChanges changes) const;
};

} // namespace norvane
