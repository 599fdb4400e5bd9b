// The session over a store that went wrong: an undecryptable store never locks the
// user out, a sign-in's writes land in one replace, and logout swaps the session for
// the device identity in one replace.
#include "core/logger/error_logger.h"
#include "core/overlay/loading_overlay.h"
#include "core/storage/encrypted_file_store.h"
#include "core/storage/secure_storage.h"
#include "feature/app/data/datasources/auth_local_data_source.h"
#include "feature/app/data/repositories/auth_repository_impl.h"
#include "feature/app/data/store_keys.h"
#include "feature/app/presentation/cubit/app_cubit.h"
#include "feature/app/services/internet_identity_service.h"
#include "logged_errors.h"
#include "small_filesystem.h"
#include "temporary_home.h"

#include "core/async/task.h"
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace norvane;

// Drives the real cubit over real files and checks what the user is told, what is logged and what
// is left on disk. open() builds the whole chain from store to cubit, and calling it again within
// a test stands for a restart of the client: nothing in memory survives, only the files do. The
// replace observer records the contents of the file at each replace, which lets tests check the
// states in between as well as the final one.
class StoreSessionTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir _folder;
    std::unique_ptr<EncryptedFileStore> _store;
    std::unique_ptr<AuthLocalDataSource> _local;
    std::unique_ptr<InternetIdentityService> _identity;
    std::unique_ptr<AuthRepositoryImpl> _repository;
    std::unique_ptr<AppCubit> _cubit;
    LoadingOverlay _overlay;
    // One entry for each replace of the store file, with the values handed to the observer. Tests
    // clear it just before the step they measure, so that the writes of their preparation do not
    // count.
    QList<EncryptedFileStore::Values> _replaces;

    QString path(const QString& name) const { return _folder.path() + u'/' + name; }

    // Opening with another key file over the same store.bin makes the existing store
    // undecryptable. All objects are replaced, so a spy on the cubit has to be created after this
    // call.
    void open(const QString& keyFile) {
        _store = std::make_unique<EncryptedFileStore>(
            path(QStringLiteral("store.bin")),
            MasterKeyProvider(path(keyFile), MasterKeyProvider::Backend::file));
        // The observer belongs to the store object, so each new store needs it set again.
        _store->setReplaceObserver(
            [this](const EncryptedFileStore::Values& values) { _replaces.append(values); });
        _local = std::make_unique<AuthLocalDataSource>(SecureStorage(*_store));
        _identity = std::make_unique<InternetIdentityService>(_local.get());
        _repository = std::make_unique<AuthRepositoryImpl>(nullptr, _identity.get(), _local.get());
        _cubit =
            std::make_unique<AppCubit>(_repository.get(), _local.get(), _identity.get(), &_overlay);
    }

    // Gives empty bytes both for an empty file and for one that cannot be opened. An expected
    // value that is not empty therefore also proves that the file exists.
    static QByteArray bytesOf(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private Q_SLOTS:
    void initTestCase() { norvane::test::useTemporaryHome(_folder); }

    void init() {
        // Clearing the log first lets a test compare the number of logged errors with an exact
        // count.
        QCoro::waitFor(ErrorLogger::clearLogs());
        QDir folder(_folder.path());
        // QDir::Files leaves folders alone, so a test that puts a folder in place of a file has to
        // remove it itself.
        for (const QString& name : folder.entryList(QDir::Files)) {
            folder.remove(name);
        }
        _replaces.clear();
        open(QStringLiteral("store.key"));
    }

    void unreadableStoreIsSetAsideAndStartSignsInAtOnce() {
        // A whole session sealed with a key this client no longer has.
        QCoro::waitFor(_cubit->internetIdentityLogin());
        const QString oldPrincipal = _cubit->principalId();
        QVERIFY(!oldPrincipal.isEmpty());
        const QByteArray original = bytesOf(path(QStringLiteral("store.bin")));
        QFile other(path(QStringLiteral("other.key")));
        QVERIFY(other.open(QIODevice::WriteOnly));
        // 32 bytes is the length of a real key, so the key file itself is accepted and the failure
        // comes from opening the store with it. A shorter file would count as a damaged key file,
        // which is another case.
        other.write(QByteArray(32, 'o'));
        // Closing writes out the buffered bytes, so the store opened next finds the whole key.
        other.close();
        open(QStringLiteral("other.key"));

        QSignalSpy notices(_cubit.get(), &AppCubit::notice);
        QCoro::waitFor(_cubit->onStart());
        // Reported once, in the log and in a notice; the state stays at loading.
        const QStringList logged = test::loggedErrors();
        QCOMPARE(logged.size(), 1);
        QVERIFY2(logged.first().startsWith(
                     u"Failed to Validate Auth session The secure store cannot be read"),
                 qPrintable(logged.first()));
        QCOMPARE(notices.count(), 1);
        QCOMPARE(_cubit->state().status, RequestStatus::loading);
        QVERIFY(!_overlay.isVisible());
        const QStringList backups =
            QDir(_folder.path()).entryList({QStringLiteral("store.bin.unreadable-*")}, QDir::Files);
        QCOMPARE(backups.size(), 1);
        QCOMPARE(bytesOf(path(backups.first())), original);

        // "Start" signs in at once, with a new device identity, and nothing more is logged.
        QCoro::waitFor(_cubit->internetIdentityLogin());
        QCOMPARE(_cubit->state().appAction, AppAction::successLoginIID);
        QVERIFY(!_cubit->principalId().isEmpty());
        // The old device keys were in the store that was set aside, so this sign-in has to make
        // new ones, and a new principal comes with them.
        QVERIFY(_cubit->principalId() != oldPrincipal);
        QCOMPARE(QCoro::waitFor(_local->readSecureData(storeKeys::principalId)),
                 std::optional<QString>(_cubit->principalId()));
        // Still the one error and the one notice from the start: neither the sign-in nor its
        // writes report the old store again.
        QCOMPARE(test::loggedErrors().size(), 1);
        QCOMPARE(notices.count(), 1);
        // A restart restores nothing yet (no X account) and reports nothing.
        open(QStringLiteral("other.key"));
        QCoro::waitFor(_cubit->onStart());
        QCOMPARE(_cubit->state().status, RequestStatus::initial);
        QCOMPARE(test::loggedErrors().size(), 1);
    }

    // A key file that cannot be read, or that holds no key: the user is told (the file
    // named), nothing is set aside, and only a damaged one offers a fresh start.
    void aKeyFileThatCannotBeUsedIsNoticedAndTheStoreKept_data() {
        QTest::addColumn<bool>("damaged");
        QTest::newRow("cannot be read") << false;
        QTest::newRow("empty") << true;
    }

    // Follows one session through a key file that is unusable. Both faults run the first half, in
    // which start and sign-in each give a notice and change no file. Only the damaged case goes on
    // to the fresh start.
    void aKeyFileThatCannotBeUsedIsNoticedAndTheStoreKept() {
        QFETCH(bool, damaged);
        QCoro::waitFor(_cubit->internetIdentityLogin());
        const QString oldPrincipal = _cubit->principalId();
        const QString keyFile = path(QStringLiteral("store.key"));
        const QByteArray store = bytesOf(path(QStringLiteral("store.bin")));
        // The name has to be free before mkdir() can put a folder there.
        QVERIFY(QFile::remove(keyFile));
        if (damaged) {
            // Opening for writing creates the file, and nothing is written, so it holds zero bytes
            // and no key.
            QFile empty(keyFile);
            QVERIFY(empty.open(QIODevice::WriteOnly));
        } else {
            QVERIFY(QDir().mkdir(keyFile));
        }
        // A failed check returns from the test early, and init() removes only files. Without this
        // guard the folder named store.key would stay and break the tests after it.
        const auto restore = qScopeGuard([&] { QDir(keyFile).removeRecursively(); });
        open(QStringLiteral("store.key"));

        QSignalSpy notices(_cubit.get(), &AppCubit::notice);
        QCoro::waitFor(_cubit->onStart());
        QCOMPARE(notices.count(), 1);
        const QString notice = notices.first().first().toString();
        QVERIFY2(notice.contains(keyFile), qPrintable(notice));
        QVERIFY2(notice.contains(damaged ? u"is damaged" : u"Your identity is kept"),
                 qPrintable(notice));
        // The path is set only for a damaged key file. It stays empty when the file merely could
        // not be read, since the key may still be intact.
        QCOMPARE(_cubit->damagedKeyFile(), damaged ? keyFile : QString());
        // "Start" signs in with nothing new while the key file cannot be used.
        QCoro::waitFor(_cubit->internetIdentityLogin());
        // One notice from the start and one from this attempt: the fault is reported each time it
        // stops the user.
        QCOMPARE(notices.count(), 2);
        QVERIFY(_cubit->state().appAction != AppAction::successLoginIID);
        QCOMPARE(bytesOf(path(QStringLiteral("store.bin"))), store);
        // No type filter is given, so a folder with such a name would be found too.
        QCOMPARE(QDir(_folder.path()).entryList({QStringLiteral("*unreadable*")}), QStringList());
        if (!damaged) {
            return;
        }

        // Starting afresh keeps both files aside as they were; "Start" then signs in anew.
        QCoro::waitFor(_cubit->startAfreshWithoutTheDamagedStore());
        QCOMPARE(notices.count(), 3);
        QVERIFY(notices.last().first().toString().contains(u"were kept as"));
        QCOMPARE(_cubit->damagedKeyFile(), QString());
        const QStringList kept =
            QDir(_folder.path()).entryList({QStringLiteral("*.set-aside-*")}, QDir::Files);
        // The store and its key file, each renamed. Keeping both means that the old pair is still
        // complete.
        QCOMPARE(kept.size(), 2);
        QCOMPARE(bytesOf(path(kept.filter(u"store.bin"_qs).first())), store);
        // Empty bytes alone would not prove that the file is there, but the listing above has
        // already found it.
        QCOMPARE(bytesOf(path(kept.filter(u"store.key"_qs).first())), QByteArray());
        QCoro::waitFor(_cubit->internetIdentityLogin());
        QCOMPARE(_cubit->state().appAction, AppAction::successLoginIID);
        QVERIFY(_cubit->principalId() != oldPrincipal);
        // The sign-in made a full key of 32 bytes under the usual name, where the empty file had
        // been.
        QCOMPARE(bytesOf(keyFile).size(), 32);
    }

    // On a full disk a first sign-in says so and leaves neither key file nor store.
    void aSignInOnAFullDiskIsNoticedAndLeavesNothing() {
        test::SmallFilesystem disk;
        if (!disk.mounted()) {
            // Without the small file system there is no disk to fill, so the test is skipped
            // instead of failing.
            QSKIP(qPrintable(disk.skipReason()));
        }
        // Built by hand because open() places its files in _folder, and here both store and key
        // have to be on the small disk.
        _store = std::make_unique<EncryptedFileStore>(
            disk.filePath(QStringLiteral("store.bin")),
            MasterKeyProvider(disk.filePath(QStringLiteral("store.key")),
                              MasterKeyProvider::Backend::file));
        _local = std::make_unique<AuthLocalDataSource>(SecureStorage(*_store));
        _identity = std::make_unique<InternetIdentityService>(_local.get());
        _repository = std::make_unique<AuthRepositoryImpl>(nullptr, _identity.get(), _local.get());
        _cubit =
            std::make_unique<AppCubit>(_repository.get(), _local.get(), _identity.get(), &_overlay);
        // Filled only after the chain is built and before the first sign-in, which is the step
        // that needs to write both the key and the store.
        QVERIFY(disk.fill());
        QSignalSpy notices(_cubit.get(), &AppCubit::notice);
        QCoro::waitFor(_cubit->internetIdentityLogin());
        QCOMPARE(notices.count(), 1);
        QVERIFY2(notices.first().first().toString().contains(u"No space left on device"),
                 qPrintable(notices.first().first().toString()));
        QVERIFY(_cubit->state().appAction != AppAction::successLoginIID);
        // Neither file may be left behind, not even a partial one: a cut-off store.key would count
        // as damaged at the next attempt.
        QVERIFY(!QFile::exists(disk.filePath(QStringLiteral("store.key"))));
        QVERIFY(!QFile::exists(disk.filePath(QStringLiteral("store.bin"))));

        disk.freeSpace();
        // The same cubit succeeds once there is room, so the earlier failure is not remembered and
        // no restart is needed.
        QCoro::waitFor(_cubit->internetIdentityLogin());
        QCOMPARE(_cubit->state().appAction, AppAction::successLoginIID);
        _cubit.reset(); // before the store it uses, which goes with the disk
        _repository.reset();
        _identity.reset();
        _local.reset();
        _store.reset();
    }

    // The five values are two key pairs, the session's and the saved device identity's, and the
    // principal. A single replace means that an interruption leaves either all of them or none.
    void signInWritesItsFiveValuesInOneReplace() {
        QCoro::waitFor(_cubit->onStart());
        // Drops whatever the start wrote, so that only the sign-in is counted.
        _replaces.clear();
        QCoro::waitFor(_cubit->internetIdentityLogin());
        QCOMPARE(_replaces.size(), 1);
        const EncryptedFileStore::Values& written = _replaces.first();
        QCOMPARE(written.keys().size(), 5);
        // On a first sign-in the session uses the device identity itself, so both pairs are equal.
        QCOMPARE(written.value(storeKeys::pubKey), written.value(storeKeys::pubKeySaved));
        QCOMPARE(written.value(storeKeys::privKey), written.value(storeKeys::privKeySaved));
        QCOMPARE(written.value(storeKeys::principalId), _cubit->principalId());
    }

    void logoutNeverLeavesTheFileWithoutAnIdentity() {
        QCoro::waitFor(_cubit->internetIdentityLogin());
        // Adds an X account to the five sign-in values, so logout has to bring six entries down to
        // two.
        QCoro::waitFor(_local->writeValue(storeKeys::twitterSession, QStringLiteral("{}")));
        // The copy is taken before logout because it is what the identity is compared with
        // afterwards.
        const auto saved = QCoro::waitFor(_store->readAll());
        _replaces.clear();
        QCoro::waitFor(_cubit->onLogout());
        // Every state the file went through holds the device identity.
        QVERIFY(!_replaces.isEmpty());
        // Checking each replace, not just the last, catches a logout that clears everything and
        // then writes the identity back. An interruption between those two steps would lose the
        // identity.
        for (const auto& values : std::as_const(_replaces)) {
            QCOMPARE(values.value(storeKeys::pubKeySaved), saved.value(storeKeys::pubKeySaved));
            QCOMPARE(values.value(storeKeys::privKeySaved), saved.value(storeKeys::privKeySaved));
        }
        QCOMPARE(_replaces.last(),
                 (EncryptedFileStore::Values{
                     {storeKeys::pubKeySaved, saved.value(storeKeys::pubKeySaved)},
                     {storeKeys::privKeySaved, saved.value(storeKeys::privKeySaved)}}));
    }
};

QTEST_GUILESS_MAIN(StoreSessionTest)
#include "store_session_test.moc"
