#pragma once

#include "core/async/task.h"
#include <QByteArray>
#include <QString>
#include <chrono>

namespace norvane {

// The 32-byte key that encrypts the store. Kept in the OS key store when one answers,
// else in a key file only the user can read (said once on the console). A key file
// that exists is always used first, so the key never changes under an existing store.
class MasterKeyProvider {
public:
    enum class Backend { automatic, keychain, file };

    MasterKeyProvider(QString keyFilePath, Backend backend,
                      std::chrono::milliseconds keychainTimeout = std::chrono::seconds(3));

    // Backend from NORVANE_STORE_KEY_BACKEND ("file", "keychain"), automatic otherwise.
    static Backend backendFromEnvironment();

    QCoro::Task<QByteArray> key();

private:
    QCoro::Task<QByteArray> keyFromKeychain();
    QByteArray keyFromFile();

    QString _keyFilePath;
    Backend _backend;
    std::chrono::milliseconds _keychainTimeout;
    QByteArray _key;
};

} // namespace norvane
