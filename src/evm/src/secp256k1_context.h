#pragma once

#include <secp256k1.h>

namespace evm::detail {

// The process-wide libsecp256k1 context, created and blinded at first use. Signing and
// recovery only read it, so sharing it between threads is safe.
const secp256k1_context* secp256k1Context();

} // namespace evm::detail
