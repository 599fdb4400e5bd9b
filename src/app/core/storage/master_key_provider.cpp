#include "core/storage/master_key_provider.h"

#include "core/error/norvane_error.h"
#include "core/storage/aes_gcm.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdio>
#include <qt6keychain/keychain.h>

namespace norvane {

namespace {

const QString keychainService = QStringLiteral("norvanenetwork");
const QString keychainEntry = QStringLiteral("secure-store-master-key");
constexpr int keySize = 32;

// Runs a keychain job and waits for it, at most `timeout`. False when it did not answer.
QCoro::Task<bool> runJob(QKeychain::Job& job, std::chrono::milliseconds timeout) {
    job.setAutoDelete(false);
    job.start();
    const auto finished = co_await qCoro(&job, &QKeychain::Job::finished, timeout);
    co_return finished.has_value();
}

} // namespace

MasterKeyProvider::MasterKeyProvider(QString keyFilePath, Backend backend,
                                     std::chrono::milliseconds keychainTimeout)
    : _keyFilePath(std::move(keyFilePath))
    , _backend(backend)
    , _keychainTimeout(keychainTimeout) {}

MasterKeyProvider::Backend MasterKeyProvider::backendFromEnvironment() {
    const QString name = qEnvironmentVariable("NORVANE_STORE_KEY_BACKEND");
    if (name == u"file") {
        return Backend::file;
    }
    if (name == u"keychain") {
        return Backend::keychain;
    }
    return Backend::automatic;
}

QCoro::Task<QByteArray> MasterKeyProvider::key() {
    if (!_key.isEmpty()) {
        co_return _key;
    }
    if (_backend != Backend::file && !QFile::exists(_keyFilePath)) {
        _key = co_await keyFromKeychain();
        if (!_key.isEmpty()) {
            co_return _key;
        }
        if (_backend == Backend::keychain) {
            throw NorvaneError(QStringLiteral("The OS key store did not answer"));
        }
        std::fprintf(stdout,
                     "🔐 No OS key store answered; the secure store's key is kept in %s, "
                     "readable only by you.\n",
                     qUtf8Printable(_keyFilePath));
        std::fflush(stdout);
    }
    _key = keyFromFile();
    co_return _key;
}

QCoro::Task<QByteArray> MasterKeyProvider::keyFromKeychain() {
    QKeychain::ReadPasswordJob read(keychainService);
    read.setKey(keychainEntry);
    if (!co_await runJob(read, _keychainTimeout)) {
        co_return QByteArray();
    }
    if (read.error() == QKeychain::NoError && read.binaryData().size() == keySize) {
        co_return read.binaryData();
    }
    if (read.error() != QKeychain::EntryNotFound) {
        co_return QByteArray();
    }
    const QByteArray fresh = aes_gcm::randomBytes(keySize);
    QKeychain::WritePasswordJob write(keychainService);
    write.setKey(keychainEntry);
    write.setBinaryData(fresh);
    if (!co_await runJob(write, _keychainTimeout) || write.error() != QKeychain::NoError) {
        co_return QByteArray();
    }
    co_return fresh;
}

QByteArray MasterKeyProvider::keyFromFile() {
    QFile existing(_keyFilePath);
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly)) {
            throw NorvaneError(QStringLiteral("Cannot read the store key file: ") %
                               existing.errorString());
        }
        const QByteArray stored = existing.readAll();
        if (stored.size() != keySize) {
            throw NorvaneError(QStringLiteral("The store key file is damaged"));
        }
        return stored;
    }
    QDir().mkpath(QFileInfo(_keyFilePath).absolutePath());
    const QByteArray fresh = aes_gcm::randomBytes(keySize);
    QSaveFile file(_keyFilePath);
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(fresh) != keySize || !file.commit()) {
        throw NorvaneError(QStringLiteral("Cannot write the store key file: ") %
                           file.errorString());
    }
    return fresh;
}

} // namespace norvane
