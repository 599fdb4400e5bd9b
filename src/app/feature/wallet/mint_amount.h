#pragma once

#include <evm/uint256.h>

namespace norvane {

// The points token's smallest units for an earning in points: earning × 10^18 in double
// precision, truncated toward zero (0.5 gives 5 × 10^17). Throws evm::Error for a negative
// or non-finite earning.
evm::Uint256 mintAmount(double earning);

} // namespace norvane
