#pragma once

#include "core/error/norvane_error.h"

namespace norvane {

// The store file could not be decrypted; it was moved aside and the store goes on
// empty. Raised once, by the operation that found it.
class StoreUnreadableError : public NorvaneError {
public:
    using NorvaneError::NorvaneError;
};

// The OS key store that sealed the store did not answer, is locked or refused. The
// store is left as it is; a later operation asks again.
class KeyStoreUnavailableError : public NorvaneError {
public:
    using NorvaneError::NorvaneError;
};

} // namespace norvane
