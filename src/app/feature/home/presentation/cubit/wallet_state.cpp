#include "feature/home/presentation/cubit/wallet_state.h"

namespace norvane {

WalletState WalletState::copyWith(WalletStateChanges changes) const {
    return WalletState{
        changes.status,
        changes.norvaneWalletService ? std::move(changes.norvaneWalletService)
                                     : norvaneWalletService,
        changes.norvaneWalletEntity ? std::move(changes.norvaneWalletEntity) : norvaneWalletEntity,
    };
}

} // namespace norvane
