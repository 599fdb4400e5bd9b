// The session controller: state rules, restore, logout, and the stored X account.
#include "core/overlay/loading_overlay.h"
#include "core/storage/encrypted_file_store.h"
#include "core/storage/secure_storage.h"
#include "feature/app/data/datasources/auth_local_data_source.h"
#include "feature/app/data/repositories/auth_repository_impl.h"
#include "feature/app/data/store_keys.h"
#include "feature/app/presentation/cubit/app_cubit.h"
#include "feature/app/services/internet_identity_service.h"

#include "core/async/task.h"
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace norvane;

namespace {

// The user id is above 2^53, so a trip through a double would turn 1234567890123456789 into
// 1234567890123456768. Comparing it exactly shows that the id stays an integer on its way to JSON
// and back.
TwitterEntity account() {
    return {QStringLiteral("token"), QStringLiteral("secret"), 1234567890123456789LL,
            QStringLiteral("Ada"),   QStringLiteral("ada"),    QStringLiteral("https://x/a.png")};
}

// Publishes states directly, as the controller's operations do.
class PublishingAppCubit : public AppCubit {
public:
    using AppCubit::AppCubit;
    using AppCubit::publish;
};

} // namespace

// Runs the session code over a real encrypted store in a temporary folder. init() rebuilds the
// store, data source, identity service and repository for each test, and most tests then make a
// cubit of their own on top of them. Waiting on each task with QCoro::waitFor() means that a check
// sees the finished result.
class SessionTest : public QObject {
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the folder goes last, after the store that keeps
    // its files there.
    QTemporaryDir _folder;
    std::unique_ptr<EncryptedFileStore> _store;
    std::unique_ptr<AuthLocalDataSource> _local;
    std::unique_ptr<InternetIdentityService> _identity;
    std::unique_ptr<AuthRepositoryImpl> _repository;
    // init() does not make this one anew: all cubits in this class share it. A test that left it
    // showing would make the isVisible() checks of later tests fail.
    LoadingOverlay _overlay;

private Q_SLOTS:
    void initTestCase() { qputenv("NORVANE_POSTGRES_PASSWORD", "not-the-password"); }

    // Only store.bin is removed, so each test begins with no stored values. store.key may stay
    // from an earlier test, and a new store then uses the same key again.
    void init() {
        QFile::remove(_folder.path() + u"/store.bin");
        // The file backend keeps the key beside the store, so these tests do not depend on an OS
        // key store. The objects are built from the bottom up because each constructor is handed
        // ones made before it.
        _store = std::make_unique<EncryptedFileStore>(
            _folder.path() + u"/store.bin",
            MasterKeyProvider(_folder.path() + u"/store.key", MasterKeyProvider::Backend::file));
        _local = std::make_unique<AuthLocalDataSource>(SecureStorage(*_store));
        _identity = std::make_unique<InternetIdentityService>(_local.get());
        _repository = std::make_unique<AuthRepositoryImpl>(nullptr, _identity.get(), _local.get());
    }

    // A member left out of the change set follows one of two rules: status, appAction and
    // isLoggedIn keep their value, while iid, twitter, newIdentity and twitterAuthUrl become
    // empty. A caller that wants to keep the identity has to pass it again.
    void copyWithKeepsOrClearsByMember() {
        const AppState loggedIn{RequestStatus::success,
                                AppAction::successLoginTwitter,
                                InternetIdentityEntity{QStringLiteral("p")},
                                nullptr,
                                account(),
                                true,
                                QStringLiteral("https://auth")};
        const AppState next = loggedIn.copyWith({.appAction = AppAction::none});
        QCOMPARE(next.status, RequestStatus::success);
        QCOMPARE(next.isLoggedIn, true);
        QCOMPARE(next.appAction, AppAction::none);
        QVERIFY(!next.iid && !next.twitter && !next.newIdentity && !next.twitterAuthUrl);
        // Only iid is named here, so it survives by being passed on, and appAction survives by
        // being left out.
        const AppState kept = loggedIn.copyWith({.iid = loggedIn.iid});
        QCOMPARE(kept.iid, loggedIn.iid);
        QCOMPARE(textForm(kept.appAction), QStringLiteral("AppAction.successLoginTwitter"));
        QCOMPARE(textForm(RequestStatus::loading), QStringLiteral("RequestStatus.loading"));
    }

    void equalStatesAreNotPublished() {
        PublishingAppCubit cubit(_repository.get(), _local.get(), _identity.get(), &_overlay);
        QSignalSpy published(&cubit, &AppCubit::stateChanged);
        const AppState signedIn =
            cubit.state().copyWith({.appAction = AppAction::successLoginIID,
                                    .iid = InternetIdentityEntity{QStringLiteral("p")},
                                    .isLoggedIn = true});
        cubit.publish(signedIn);
        QCOMPARE(published.count(), 1);
        // The comparison is by value, not by address, so a copy does not count as a change and the
        // signal count stays at 1.
        const AppState equal = signedIn; // another object, the same value
        cubit.publish(equal);
        QCOMPARE(published.count(), 1);
        // iid is passed again because copyWith() would otherwise clear it. The new state therefore
        // differs from the last one in appAction alone, which is enough for a second signal.
        cubit.publish(signedIn.copyWith({.appAction = AppAction::none, .iid = signedIn.iid}));
        QCOMPARE(published.count(), 2);
        QCOMPARE(cubit.state().appAction, AppAction::none);
    }

    // Seven values go in and two remain: the pubKeySaved and privKeySaved pair. The pubKey and
    // privKey entries hold the same strings but belong to the session, so they go with the
    // principal, the delegation and the X account.
    void logoutKeepsOnlyTheDeviceIdentity() {
        const QHash<QString, QString> stored{
            {storeKeys::pubKeySaved, QStringLiteral("302a300506032b6570032100aa")},
            {storeKeys::privKeySaved, QStringLiteral("11")},
            {storeKeys::pubKey, QStringLiteral("302a300506032b6570032100aa")},
            {storeKeys::privKey, QStringLiteral("11")},
            {storeKeys::principalId, QStringLiteral("abcde")},
            {storeKeys::delegation, QStringLiteral("{}")},
            {storeKeys::twitterSession, QString::fromUtf8(account().toJson())},
        };
        for (auto it = stored.begin(); it != stored.end(); ++it) {
            QCoro::waitFor(_store->write(it.key(), it.value()));
        }
        // This cubit never runs onStart(), so onLogout() has to clear the store without a session
        // having been restored first.
        AppCubit cubit(_repository.get(), _local.get(), _identity.get(), &_overlay);
        QCoro::waitFor(cubit.onLogout());
        QCOMPARE(
            QCoro::waitFor(_store->readAll()),
            (QHash<QString, QString>{{storeKeys::pubKeySaved, stored[storeKeys::pubKeySaved]},
                                     {storeKeys::privKeySaved, stored[storeKeys::privKeySaved]}}));
        QVERIFY(!cubit.state().isLoggedIn);
    }

    void startWithoutStoredSessionIsSignedOut() {
        AppCubit cubit(_repository.get(), _local.get(), _identity.get(), &_overlay);
        QCoro::waitFor(cubit.onStart());
        QCOMPARE(cubit.state().status, RequestStatus::initial);
        QVERIFY(!cubit.state().isLoggedIn);
        // Holds only if each show() during the start was matched by a dismiss(), also on the path
        // that finds no session.
        QVERIFY(!_overlay.isVisible());
    }

    void deepLinkWithoutSignInChangesNothing() {
        AppCubit cubit(_repository.get(), _local.get(), _identity.get(), &_overlay);
        QSignalSpy published(&cubit, &AppCubit::stateChanged);
        // No sign-in was begun on this cubit, so the link has nothing to complete. It must neither
        // publish a state nor leave the overlay up.
        QCoro::waitFor(cubit.internetIdentityManualLogin(
            QUrl(QStringLiteral("norvanenetwork://nodeapp?del=x"))));
        QCOMPARE(published.count(), 0);
        QVERIFY(!_overlay.isVisible());
    }

    void twitterAccountRoundTripsThroughTheStore() {
        const QByteArray json = account().toJson();
        // Comparing bytes fixes the order of the members as well as their values. QJsonObject
        // sorts its keys and would put screenName before userId, so output built through it would
        // not match.
        QCOMPARE(json, QByteArray("{\"authToken\":\"token\",\"authTokenSecret\":\"secret\","
                                  "\"userId\":1234567890123456789,\"userName\":\"Ada\","
                                  "\"screenName\":\"ada\",\"thumbnail\":\"https://x/a.png\"}"));
        QCoro::waitFor(_local->setTwitterSession(account()));
        const auto restored = QCoro::waitFor(_local->getTwitterSession());
        QVERIFY(restored);
        QCOMPARE(restored->userId, 1234567890123456789LL);
        QCOMPARE(restored->thumbnail, account().thumbnail);
        // A fractional id is cut, not rounded: 12.9 becomes 12.
        const auto fractional = TwitterEntity::fromJson(
            QJsonDocument::fromJson(
                "{\"authToken\":\"a\",\"authTokenSecret\":\"b\",\"userId\":12.9,"
                "\"userName\":\"\",\"screenName\":\"\",\"thumbnail\":\"\"}")
                .object());
        QCOMPARE(fractional.userId, 12);
        // authToken is a number here, and the names and the thumbnail are absent. fromJson() must
        // throw for such an object instead of returning a half-filled account.
        const QJsonObject wrongType =
            QJsonDocument::fromJson("{\"authToken\":1,\"authTokenSecret\":\"b\",\"userId\":1}")
                .object();
        QVERIFY_THROWS_EXCEPTION(std::exception, TwitterEntity::fromJson(wrongType));
    }

    // The two show() calls take the count to 2, and the first dismiss() to 1, so the overlay is
    // still visible. The second dismiss() hides it and the third has no effect. The signal comes
    // only when visibility changes, once on and once off, hence 2.
    void overlayCountsNestedUsers() {
        LoadingOverlay overlay;
        QSignalSpy changed(&overlay, &LoadingOverlay::visibleChanged);
        overlay.show();
        overlay.show();
        overlay.dismiss();
        QVERIFY(overlay.isVisible());
        overlay.dismiss();
        overlay.dismiss();
        QVERIFY(!overlay.isVisible());
        QCOMPARE(changed.count(), 2);
    }
};

QTEST_GUILESS_MAIN(SessionTest)
#include "session_test.moc"
