#include "feature/wallet/mint_amount.h"

namespace norvane {

evm::Uint256 mintAmount(double earning) {
    constexpr double unitsPerPoint = 1e18;
    return evm::uint256FromDouble(earning * unitsPerPoint);
}

} // namespace norvane
