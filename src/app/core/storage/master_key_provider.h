#pragma once

#include "core/async/task.h"
#include "core/storage/store_file_format.h"
#include <QByteArray>
#include <QString>
#include <chrono>
#include <optional>

namespace norvane {

// A store key and where it is kept.
struct StoreKey {
    QByteArray bytes;
    storeFile::KeySource source = storeFile::KeySource::unknown;
};

// How long one question to the OS key store may take, and how many times a store sealed
// by it asks before giving up for this operation.
struct KeychainPatience {
    std::chrono::milliseconds timeout = std::chrono::seconds(3);
    int attempts = 2;
    std::chrono::milliseconds pause = std::chrono::milliseconds(500);
    // Reads of a key file that exists but cannot be read, `pause` apart.
    int keyFileAttempts = 3;
};

// The 32-byte key that encrypts the store. A new store is sealed with a key kept in the
// OS key store when one answers, else in a key file only the user can read (said once
// on the console). An existing store is opened only with the key of the source that
// sealed it: when that is the OS key store and it does not answer, the caller gets
// KeyStoreUnavailableError and no other key is ever made in its place.
class MasterKeyProvider {
public:
    enum class Backend { automatic, keychain, file };

    MasterKeyProvider(QString keyFilePath, Backend backend, KeychainPatience patience = {});

    // Backend from NORVANE_STORE_KEY_BACKEND ("file", "keychain"), automatic otherwise.
    static Backend backendFromEnvironment();

    // The key of an existing store sealed by `source` (unknown: a file of the first
    // format, whose key is the key file when there is one, else the OS key store's).
    // Throws KeyStoreUnavailableError when the OS key store does not give its key,
    // KeyFileUnreadableError when the key file exists but cannot be read,
    // KeyFileDamagedError when it holds no key, and NorvaneError when it is missing.
    QCoro::Task<StoreKey> keyOf(storeFile::KeySource source);
    // The key for a store that does not exist yet (or was moved aside).
    QCoro::Task<StoreKey> keyForNewStore();

    const QString& keyFilePath() const { return _keyFilePath; }
    // Forgets the key it keeps, so the next store asks again (after a fresh start).
    void forget() { _key.reset(); }

    // Whether the OS key store answers, and whether it keeps a store key; changes
    // nothing (for a setup check).
    enum class KeyStoreProbe { holdsKey, noKey, notAnswering };
    QCoro::Task<KeyStoreProbe> probeKeyStore();

    // One read of a key file, as the provider reads it (for a setup check too).
    enum class KeyFileState { missing, read, unreadable, damaged };
    struct KeyFileRead {
        KeyFileState state = KeyFileState::missing;
        QByteArray key;
        QString failure; // why it is unreadable or damaged
    };
    static KeyFileRead readKeyFile(const QString& path);

private:
    enum class KeychainAnswer { found, notFound, failed };
    struct KeychainRead {
        KeychainAnswer answer;
        QByteArray key;
    };
    QCoro::Task<KeychainRead> readKeychain();
    QCoro::Task<bool> writeKeychain(QByteArray key);
    QCoro::Task<StoreKey> keyOfKeychainStore();
    QCoro::Task<StoreKey> keyFromFile(bool mayCreate);

    QString _keyFilePath;
    Backend _backend;
    KeychainPatience _patience;
    std::optional<StoreKey> _key;
};

} // namespace norvane
