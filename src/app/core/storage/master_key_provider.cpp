#include "core/storage/master_key_provider.h"
#include "core/logger/console_printer.h"

#include "core/error/norvane_error.h"
#include "core/storage/aes_gcm.h"
#include "core/storage/store_errors.h"
#include "platform/file_replacement.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStringBuilder>
#include <QtConcurrent/QtConcurrentRun>
#include <cstdio>
#include <memory>
#include <qt6keychain/keychain.h>

namespace norvane {

namespace {

using storeFile::KeySource;

const QString keychainService = QStringLiteral("norvanenetwork");
const QString keychainEntry = QStringLiteral("secure-store-master-key");
constexpr int keySize = 32;

void printLine(const QString& line) {
    ConsolePrinter::printLine(line);
}

// A keychain job that is deleted through the event loop once it is done with.
struct JobDeleter {
    void operator()(QKeychain::Job* job) const { job->deleteLater(); }
};
template <typename Job> using JobPointer = std::unique_ptr<Job, JobDeleter>;

// Runs a keychain job and waits for it, at most `timeout`. False when it did not
// answer in time: the job is then left to delete itself once it ends, since a key
// store that hangs may still answer later.
QCoro::Task<bool> runJob(QKeychain::Job* job, std::chrono::milliseconds timeout) {
    job->setAutoDelete(false);
    job->start();
    const auto finished = co_await qCoro(job, &QKeychain::Job::finished, timeout);
    if (!finished) {
        QObject::connect(job, &QKeychain::Job::finished, job, &QObject::deleteLater);
    }
    co_return finished.has_value();
}

// A key file is never read for more than this: anything longer is no key either.
constexpr qint64 keyFileReadLimit = 4096;

} // namespace

MasterKeyProvider::KeyFileRead MasterKeyProvider::readKeyFile(const QString& path) {
    if (!QFileInfo(path).exists()) {
        return {KeyFileState::missing, {}, {}};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {KeyFileState::unreadable, {}, file.errorString()};
    }
    const qint64 expected = std::min(file.size(), keyFileReadLimit);
    const QByteArray bytes = file.read(keyFileReadLimit);
    if (file.error() != QFileDevice::NoError) {
        return {KeyFileState::unreadable, {}, file.errorString()};
    }
    if (bytes.size() < expected) {
        return {
            KeyFileState::unreadable,
            {},
            QStringLiteral("the read ended after %1 of %2 bytes").arg(bytes.size()).arg(expected)};
    }
    if (bytes.size() != keySize) {
        return {
            KeyFileState::damaged,
            {},
            QStringLiteral("it holds %1 bytes where a key has %2").arg(bytes.size()).arg(keySize)};
    }
    return {KeyFileState::read, bytes, {}};
}

MasterKeyProvider::MasterKeyProvider(QString keyFilePath, Backend backend,
                                     KeychainPatience patience)
    : _keyFilePath(std::move(keyFilePath))
    , _backend(backend)
    , _patience(patience) {}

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

// The cached key is returned as a copy: QCoro's co_return moves from what it is given.
QCoro::Task<StoreKey> MasterKeyProvider::keyOf(KeySource source) {
    if (_key && (_key->source == source || source == KeySource::unknown)) {
        co_return StoreKey(*_key);
    }
    if (source == KeySource::keyFile ||
        (source == KeySource::unknown && QFile::exists(_keyFilePath))) {
        _key = co_await keyFromFile(false);
        co_return StoreKey(*_key);
    }
    _key = co_await keyOfKeychainStore();
    co_return StoreKey(*_key);
}

QCoro::Task<StoreKey> MasterKeyProvider::keyForNewStore() {
    if (_key) {
        co_return StoreKey(*_key);
    }
    if (_backend == Backend::file || QFileInfo(_keyFilePath).exists()) {
        _key = co_await keyFromFile(true);
        co_return StoreKey(*_key);
    }
    const KeychainRead read = co_await readKeychain();
    if (read.answer == KeychainAnswer::found) {
        _key = StoreKey{read.key, KeySource::keyStore};
        co_return StoreKey(*_key);
    }
    if (read.answer == KeychainAnswer::notFound) {
        const QByteArray fresh = aes_gcm::randomBytes(keySize);
        if (co_await writeKeychain(fresh)) {
            _key = StoreKey{fresh, KeySource::keyStore};
            co_return StoreKey(*_key);
        }
    }
    if (_backend == Backend::keychain) {
        throw KeyStoreUnavailableError(QStringLiteral("The system key store is not answering"));
    }
    printLine(u"🔐 No OS key store answered; the secure store's key is kept in " % _keyFilePath %
              u", readable only by you.");
    _key = co_await keyFromFile(true);
    co_return StoreKey(*_key);
}

QCoro::Task<StoreKey> MasterKeyProvider::keyOfKeychainStore() {
    // A locked key store answers as if the key were missing: that too is waited out,
    // never taken as a reason to make a new key.
    for (int attempt = 1; attempt <= _patience.attempts; ++attempt) {
        if (attempt > 1) {
            co_await QCoro::sleepFor(_patience.pause);
        }
        const KeychainRead read = co_await readKeychain();
        if (read.answer == KeychainAnswer::found) {
            co_return StoreKey{read.key, KeySource::keyStore};
        }
    }
    printLine(QStringLiteral("🔐 The system key store is not answering; the secure store is "
                             "left as it is and will be read once the key store answers."));
    throw KeyStoreUnavailableError(QStringLiteral("The system key store is not answering"));
}

QCoro::Task<MasterKeyProvider::KeyStoreProbe> MasterKeyProvider::probeKeyStore() {
    const KeychainRead read = co_await readKeychain();
    switch (read.answer) {
    case KeychainAnswer::found:
        co_return KeyStoreProbe::holdsKey;
    case KeychainAnswer::notFound:
        co_return KeyStoreProbe::noKey;
    case KeychainAnswer::failed:
        break;
    }
    co_return KeyStoreProbe::notAnswering;
}

QCoro::Task<MasterKeyProvider::KeychainRead> MasterKeyProvider::readKeychain() {
    auto* read = new QKeychain::ReadPasswordJob(keychainService);
    read->setKey(keychainEntry);
    if (!co_await runJob(read, _patience.timeout)) {
        co_return KeychainRead{KeychainAnswer::failed, {}};
    }
    const JobPointer<QKeychain::ReadPasswordJob> done(read);
    if (done->error() == QKeychain::NoError && done->binaryData().size() == keySize) {
        co_return KeychainRead{KeychainAnswer::found, done->binaryData()};
    }
    co_return KeychainRead{done->error() == QKeychain::EntryNotFound ? KeychainAnswer::notFound
                                                                     : KeychainAnswer::failed,
                           {}};
}

QCoro::Task<bool> MasterKeyProvider::writeKeychain(QByteArray key) {
    auto* write = new QKeychain::WritePasswordJob(keychainService);
    write->setKey(keychainEntry);
    write->setBinaryData(key);
    if (!co_await runJob(write, _patience.timeout)) {
        co_return false;
    }
    const JobPointer<QKeychain::WritePasswordJob> done(write);
    co_return done->error() == QKeychain::NoError;
}

// A key file that exists but cannot be read is asked again a few times and then left
// for a later operation: a failed read never leads to a new key. A key file read whole
// that holds no key is damaged; beside a store it is left for the user to decide on,
// with no store (`mayCreate`) it protects nothing and is replaced.
QCoro::Task<StoreKey> MasterKeyProvider::keyFromFile(bool mayCreate) {
    const QString path = _keyFilePath;
    KeyFileRead read;
    for (int attempt = 1; attempt <= _patience.keyFileAttempts; ++attempt) {
        if (attempt > 1) {
            co_await QCoro::sleepFor(_patience.pause);
        }
        // Held in a variable: GCC 12 destroys temporaries of a co_await operand twice.
        auto reading = QtConcurrent::run([path] { return readKeyFile(path); });
        read = co_await reading;
        if (read.state != KeyFileState::unreadable) {
            break;
        }
    }
    switch (read.state) {
    case KeyFileState::read:
        co_return StoreKey{read.key, KeySource::keyFile};
    case KeyFileState::unreadable:
        printLine(u"🔐 The store key file " % path % u" cannot be read (" % read.failure %
                  u"); the secure store and its key are left as they are and read again at "
                  u"the next try.");
        throw KeyFileUnreadableError(u"The store key file " % path % u" cannot be read: " %
                                     read.failure);
    case KeyFileState::damaged:
        if (!mayCreate) {
            printLine(u"🔐 The store key file " % path % u" is damaged (" % read.failure %
                      u"); the secure store is left as it is.");
            throw KeyFileDamagedError(
                u"The store key file " % path % u" is damaged: " % read.failure, path);
        }
        break;
    case KeyFileState::missing:
        if (!mayCreate) {
            throw NorvaneError(QStringLiteral("The store key file is missing"));
        }
        break;
    }
    const QByteArray fresh = aes_gcm::randomBytes(keySize);
    auto writing = QtConcurrent::run([path, fresh] {
        QDir().mkpath(QFileInfo(path).absolutePath());
        return platform::replaceFile(path, fresh, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    });
    const QString failure = co_await writing;
    if (!failure.isEmpty()) {
        throw StoreWriteError(QStringLiteral("Cannot write the store key file: ") % failure);
    }
    co_return StoreKey{fresh, KeySource::keyFile};
}

} // namespace norvane
