#pragma once

#include <cstddef>

namespace evm::detail {

// Overwrites memory with zeros in a way the optimiser may not drop.
void secureZero(void* data, std::size_t size) noexcept;

} // namespace evm::detail
