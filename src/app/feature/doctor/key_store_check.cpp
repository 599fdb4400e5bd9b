/*
 * Finds out whether the key that opens the store can be had. The cheap questions come first: the
 * state of the key file, the configured backend, then the store's header, and each can end the
 * check before the OS key store is contacted. Only then is the key store probed, and how bad a
 * missing key or a silent key store is depends on whether the store was sealed with it.
 */
#include "core/storage/master_key_provider.h"
#include "core/storage/store_file_format.h"
#include "feature/doctor/doctor_checks.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QStringBuilder>
#include <QtConcurrent/QtConcurrentRun>

namespace norvane {

namespace {

using Probe = MasterKeyProvider::KeyStoreProbe;
using storeFile::KeySource;

// Which key sealed the store, from its header alone; unknown when there is no store.
KeySource sealedBy(const QString& storePath) {
    // Only the first five bytes are read; nothing is decrypted. A store that cannot be opened, or
    // a header that makes keySourceOf throw, counts as unknown.
    QFile file(storePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return KeySource::unknown;
    }
    try {
        return storeFile::keySourceOf(file.read(5));
    } catch (const std::exception&) {
        return KeySource::unknown;
    }
}

// A key file that cannot be read, or beside a store holds no key; nothing otherwise.
std::optional<CheckResult> keyFileFault(const QString& keyFile, const QString& storePath) {
    using State = MasterKeyProvider::KeyFileState;
    const MasterKeyProvider::KeyFileRead read = MasterKeyProvider::readKeyFile(keyFile);
    if (read.state == State::unreadable) {
        return CheckResult::failed(u"the store key file " % keyFile % u" cannot be read (" %
                                   read.failure % u"): the store is left as it is until it can");
    }
    // With no store there is nothing the damaged key would have to open, so the check goes on.
    if (read.state == State::damaged && QFileInfo::exists(storePath)) {
        return CheckResult::failed(u"the store key file " % keyFile % u" is damaged (" %
                                   read.failure % u"): the store cannot be opened");
    }
    return std::nullopt;
}

// The key file is read on a pool thread, so a slow disk does not hold up the event loop while the
// coroutine waits.
QCoro::Task<CheckResult> askKeyStore(DoctorSetup setup) {
    // Held in a variable: GCC 12 destroys temporaries of a co_await operand twice.
    auto reading =
        QtConcurrent::run([setup] { return keyFileFault(setup.storeKeyFile, setup.storeFile); });
    const std::optional<CheckResult> fault = co_await reading;
    // A faulty key file ends the check for each backend, before the key store is asked.
    if (fault) {
        co_return *fault;
    }
    if (setup.keyBackend == MasterKeyProvider::Backend::file) {
        co_return CheckResult::passed(QStringLiteral(
            "not used: the store's key is kept in a key file (NORVANE_STORE_KEY_BACKEND=file)"));
    }
    // The header tells what the existing store needs, which can differ from the backend configured
    // now.
    const KeySource source = sealedBy(setup.storeFile);
    if (source == KeySource::keyFile) {
        co_return CheckResult::passed(
            QStringLiteral("not used: the store was sealed with the key file"));
    }
    KeychainPatience patience;
    patience.timeout = setup.networkTimeout;
    MasterKeyProvider provider(setup.storeKeyFile, setup.keyBackend, patience);
    const Probe probe = co_await provider.probeKeyStore();
    // An unknown source counts as not needing the key store, so a missing key then passes.
    const bool storeNeedsIt = source == KeySource::keyStore;
    switch (probe) {
    case Probe::holdsKey:
        co_return CheckResult::passed(QStringLiteral("answers and keeps the store's key"));
    case Probe::noKey:
        // Starting or unlocking the key store would not bring a lost key back, so this failure
        // names its own next step.
        if (storeNeedsIt) {
            co_return CheckResult::failed(
                QStringLiteral(
                    "answers but no longer keeps the store's key: the store cannot be opened"),
                QStringLiteral("Sign in again with the window: the saved sign-in cannot be "
                               "opened without its key."));
        }
        co_return CheckResult::passed(QStringLiteral("answers (no store key kept yet)"));
    // Leaves the switch for the two results below, which depend on whether a key file can take
    // over.
    case Probe::notAnswering:
        break;
    }
    // No key file can stand in when the store is sealed by the key store or the keychain backend
    // is demanded. Otherwise silence is only a warning.
    if (storeNeedsIt || setup.keyBackend == MasterKeyProvider::Backend::keychain) {
        co_return CheckResult::failed(
            QStringLiteral("the OS key store does not answer: the store cannot be opened"));
    }
    co_return CheckResult::warned(QStringLiteral(
        "the OS key store does not answer; a key file only you can read is used instead"));
}

} // namespace

// With the default network time-out of 10 s the check gets 20 s, so a second question to the key
// store still fits.
DoctorCheck keyStoreCheck(const DoctorSetup& setup) {
    // The key store may ask twice for its own time-out; the check's covers both.
    return {QStringLiteral("key store"), setup.networkTimeout * 2,
            [setup] { return askKeyStore(setup); },
            QStringLiteral("Start and unlock the desktop's key store (such as GNOME Keyring), or "
                           "set NORVANE_STORE_KEY_BACKEND=file to keep the key in a file only "
                           "you can read.")};
}

} // namespace norvane
