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

// The store or its key file could not be written (a full disk, say); the files on disk
// are as they were before.
class StoreWriteError : public NorvaneError {
public:
    using NorvaneError::NorvaneError;
};

// The key file exists but could not be read this time (permission, I/O error, a read
// that ended early). Store and key are left as they are; a later operation reads again.
class KeyFileUnreadableError : public NorvaneError {
public:
    using NorvaneError::NorvaneError;
};

// The key file beside the store was read whole but holds no key (empty or cut short):
// the store cannot be opened. Both are left as they are until the user chooses.
class KeyFileDamagedError : public NorvaneError {
public:
    KeyFileDamagedError(const QString& message, QString keyFile)
        : NorvaneError(message)
        , _keyFile(std::move(keyFile)) {}
    const QString& keyFile() const { return _keyFile; }

private:
    QString _keyFile;
};

} // namespace norvane
