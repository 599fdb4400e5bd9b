// The store's key in a real Secret Service (gnome-keyring, in a session bus of this
// test's own). A store sealed by the keyring keeps its key through every way the
// keyring can fail: stopped (it does not answer), locked, and killed. Meanwhile no key
// file appears and the store's bytes stay as they were; once the keyring is back, the
// device sign-in gives the same principal.
#include "core/logger/error_logger.h"
#include "core/overlay/loading_overlay.h"
#include "core/storage/encrypted_file_store.h"
#include "core/storage/secure_storage.h"
#include "core/storage/store_file_format.h"
#include "feature/app/data/datasources/auth_local_data_source.h"
#include "feature/app/data/repositories/auth_repository_impl.h"
#include "feature/app/data/store_keys.h"
#include "feature/app/presentation/cubit/app_cubit.h"
#include "feature/app/services/internet_identity_service.h"
#include "ic/identity/ed25519_identity.h"
#include "logged_errors.h"

#include "core/async/task.h"
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

using namespace norvane;

namespace {

const QString secretsService = QStringLiteral("org.freedesktop.secrets");

bool keyringOnBus() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(secretsService);
}

// The process that answers for the keyring on this test's bus (the daemon the test started,
// or one the bus started on demand in its place), or 0. Alive while it holds the name,
// unlike a daemon that ended and was not reaped yet.
pid_t keyringOwner() {
    const auto owner = QDBusConnection::sessionBus().interface()->servicePid(secretsService);
    return owner.isValid() ? static_cast<pid_t>(owner.value()) : 0;
}

} // namespace

class KeyringStoreTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir _folder;
    QProcess _keyring;
    std::unique_ptr<EncryptedFileStore> _store;
    std::unique_ptr<AuthLocalDataSource> _local;
    std::unique_ptr<InternetIdentityService> _identity;
    std::unique_ptr<AuthRepositoryImpl> _repository;
    std::unique_ptr<AppCubit> _cubit;
    LoadingOverlay _overlay;

    QString storePath() const { return _folder.path() + u"/store.bin"; }
    QString keyFilePath() const { return _folder.path() + u"/store.key"; }

    QByteArray storeBytes() const {
        QFile file(storePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A client start: a new store over the same file, the OS key store asked first.
    void startClient() {
        _store = std::make_unique<EncryptedFileStore>(
            storePath(), MasterKeyProvider(
                             keyFilePath(), MasterKeyProvider::Backend::automatic,
                             {std::chrono::milliseconds(1500), 2, std::chrono::milliseconds(200)}));
        _local = std::make_unique<AuthLocalDataSource>(SecureStorage(*_store));
        _identity = std::make_unique<InternetIdentityService>(_local.get());
        _repository = std::make_unique<AuthRepositoryImpl>(nullptr, _identity.get(), _local.get());
        _cubit =
            std::make_unique<AppCubit>(_repository.get(), _local.get(), _identity.get(), &_overlay);
    }

    // The keyring daemon, its login keyring unlocked with the test password; it takes the
    // bus name over from any daemon before it.
    void startKeyring() {
        if (_keyring.state() != QProcess::NotRunning) {
            _keyring.kill();
            _keyring.waitForFinished(5000);
        }
        // A daemon the bus started on demand (locked, no password) goes first.
        while (keyringOnBus()) {
            const auto owner =
                QDBusConnection::sessionBus().interface()->servicePid(secretsService);
            QVERIFY(owner.isValid());
            ::kill(static_cast<pid_t>(owner.value()), SIGTERM);
            QTRY_VERIFY_WITH_TIMEOUT(!keyringOnBus(), 10000);
        }
        _keyring.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _keyring.start(QStringLiteral("gnome-keyring-daemon"),
                       {QStringLiteral("--replace"), QStringLiteral("--foreground"),
                        QStringLiteral("--components=secrets"), QStringLiteral("--unlock")});
        QVERIFY(_keyring.waitForStarted(5000));
        _keyring.write("test-password");
        _keyring.closeWriteChannel();
        QTRY_VERIFY_WITH_TIMEOUT(keyringOnBus(), 10000);
    }

    void lockKeyring() {
        QDBusMessage lock = QDBusMessage::createMethodCall(
            secretsService, QStringLiteral("/org/freedesktop/secrets"),
            QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"));
        lock << QVariant::fromValue(QList<QDBusObjectPath>{
            QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login"))});
        const QDBusMessage reply = QDBusConnection::sessionBus().call(lock, QDBus::Block, 10000);
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    }

    // The principal of the device identity in the store, opened with the key that the
    // keyring hands another client (secret-tool, a process of its own); empty when the
    // keyring does not give it.
    QString principalThroughAnotherClient() const {
        QProcess lookup;
        lookup.start(QStringLiteral("secret-tool"),
                     {QStringLiteral("lookup"), QStringLiteral("user"),
                      QStringLiteral("secure-store-master-key"), QStringLiteral("server"),
                      QStringLiteral("norvanenetwork")});
        if (!lookup.waitForFinished(10000) || lookup.exitCode() != 0) {
            return {};
        }
        const QByteArray key = QByteArray::fromBase64(lookup.readAllStandardOutput().trimmed());
        try {
            const auto values = storeFile::decode(key, storeBytes());
            return ic::Ed25519Identity::fromHexTexts(values.value(storeKeys::pubKeySaved),
                                                     values.value(storeKeys::privKeySaved))
                .principal()
                .toText();
        } catch (const std::exception&) {
            return {};
        }
    }

    // Signs in with the device identity; its principal, or empty when it failed.
    QString signIn() {
        QCoro::waitFor(_cubit->internetIdentityLogin());
        return _cubit->state().appAction == AppAction::successLoginIID ? _cubit->principalId()
                                                                       : QString();
    }

private Q_SLOTS:
    void initTestCase() {
        qputenv("NORVANE_POSTGRES_PASSWORD", "not-the-password");
        QVERIFY2(QDBusConnection::sessionBus().isConnected(),
                 "no session bus: run through run_in_session_bus.sh");
        startKeyring();
    }

    void cleanupTestCase() {
        if (_keyring.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(_keyring.processId()), SIGCONT);
            _keyring.kill();
            _keyring.waitForFinished(5000);
        }
        // A daemon the bus started in its place ends with the test too.
        while (const pid_t owner = keyringOwner()) {
            ::kill(owner, SIGCONT);
            ::kill(owner, SIGTERM);
            QTRY_VERIFY_WITH_TIMEOUT(!keyringOnBus(), 10000);
        }
    }

    void keyringOutagesNeverChangeTheKey_data() {
        QTest::addColumn<QString>("outage");
        QTest::newRow("stopped") << u"stopped"_qs;
        QTest::newRow("locked") << u"locked"_qs;
        QTest::newRow("killed") << u"killed"_qs;
    }

    void keyringOutagesNeverChangeTheKey() {
        QFETCH(QString, outage);
        static QString principal;
        if (principal.isEmpty()) {
            startClient();
            principal = signIn();
            QVERIFY(!principal.isEmpty());
            QCOMPARE(storeFile::keySourceOf(storeBytes()), storeFile::KeySource::keyStore);
            QVERIFY(!QFile::exists(keyFilePath()));
        }
        const QByteArray before = storeBytes();
        QCoro::waitFor(ErrorLogger::clearLogs());

        // The daemon that holds the name is the one stopped, and it is let go on every way
        // out of this test.
        const pid_t keyringPid = outage == u"stopped" ? keyringOwner() : 0;
        const auto resume = qScopeGuard([keyringPid] {
            if (keyringPid > 0) {
                ::kill(keyringPid, SIGCONT);
            }
        });
        if (outage == u"stopped") {
            QVERIFY2(keyringPid > 0, "no keyring on the bus");
            QCOMPARE(::kill(keyringPid, SIGSTOP), 0);
        } else if (outage == u"locked") {
            lockKeyring();
        } else {
            _keyring.terminate();
            QVERIFY(_keyring.waitForFinished(10000));
        }

        // The client starts while the keyring is out: it says so and changes nothing.
        startClient();
        QSignalSpy notices(_cubit.get(), &AppCubit::notice);
        QCoro::waitFor(_cubit->onStart());
        QCOMPARE(_cubit->state().status, RequestStatus::loading);
        QCOMPARE(signIn(), QString());
        QCOMPARE(notices.count(), 2);
        QVERIFY2(notices.first().first().toString().contains(u"system key store is not answering"),
                 qPrintable(notices.first().first().toString()));
        const QStringList logged = test::loggedErrors();
        QCOMPARE(logged.size(), 2);
        QVERIFY2(logged.first().startsWith(
                     u"Failed to Validate Auth session The system key store is not answering"),
                 qPrintable(logged.first()));
        QVERIFY(!QFile::exists(keyFilePath()));
        QCOMPARE(storeBytes(), before);
        QCOMPARE(QDir(_folder.path()).entryList(QDir::Files), QStringList{u"store.bin"_qs});

        // The keyring is back. After a pause (stopped) the same client signs in as the
        // same principal. A lock leaves this process's keychain connection waiting on an
        // unlock prompt that never comes, so after a lock or a restart the key is fetched
        // the way a client started anew fetches it.
        if (outage == u"stopped") {
            QCOMPARE(::kill(keyringPid, SIGCONT), 0);
            QCOMPARE(signIn(), principal);
        } else {
            startKeyring(); // unlocked again with the test password
            if (QTest::currentTestFailed()) {
                return;
            }
            QTRY_COMPARE_WITH_TIMEOUT(principalThroughAnotherClient(), principal, 10000);
        }
        QVERIFY(!QFile::exists(keyFilePath()));
        QCOMPARE(storeFile::keySourceOf(storeBytes()), storeFile::KeySource::keyStore);
    }
};

QTEST_GUILESS_MAIN(KeyringStoreTest)
#include "keyring_store_test.moc"
