// The account summary from the devnet's node canister HTTP interface: the principal sent
// by the client's interceptor is accepted once known to the canister; an unknown one is
// answered 401, which fails the load and signs the user out.
#include "core/env/env.h"
#include "core/logger/error_logger.h"
#include "core/network/network.h"
#include "core/overlay/loading_overlay.h"
#include "core/storage/encrypted_file_store.h"
#include "core/storage/secure_storage.h"
#include "devnet_process.h"
#include "feature/app/data/store_keys.h"
#include "feature/home/data/home_remote_data_source.h"
#include "feature/home/data/home_repository_impl.h"
#include "feature/home/data/reward_history_call.h"
#include "feature/home/presentation/account/account_data_loader.h"

#include "core/async/task.h"
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace norvane;
using norvane::test::DevnetProcess;

class AccountDataIntegrationTest : public QObject {
    Q_OBJECT

private:
    DevnetProcess _devnet{{u"replica"_qs}};
    QTemporaryDir _folder;
    std::unique_ptr<EncryptedFileStore> _store;
    std::unique_ptr<SecureStorage> _storage;
    std::unique_ptr<Network> _network;
    std::unique_ptr<HomeRemoteDataSource> _dataSource;
    std::unique_ptr<HomeRepositoryImpl> _repository;
    QString _knownPrincipal;
    int _signOuts = 0;

private Q_SLOTS:
    // Errors are appended to the error log in the background; the log's reader queues
    // behind those writes, so the test's home folder is left complete for its removal.
    void cleanupTestCase() { QCoro::waitFor(ErrorLogger::readLogs()); }

    void initTestCase() {
        qputenv("HOME", _folder.path().toUtf8());
        qputenv("NORVANE_POSTGRES_PASSWORD", "not-the-password");
        const QString failure = _devnet.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QString error;
        _knownPrincipal = DevnetProcess::runNode(
            test::sourceDir() + u"/tests/oracles/network_known_principal.mjs",
            {_devnet.url(u"replica"_qs, u"replica"_qs), appEnv().nodeCanisterId()}, &error);
        QVERIFY2(!_knownPrincipal.isEmpty(), qPrintable(error));

        _store = std::make_unique<EncryptedFileStore>(
            _folder.path() + u"/store.bin",
            MasterKeyProvider(_folder.path() + u"/store.key", MasterKeyProvider::Backend::file));
        _storage = std::make_unique<SecureStorage>(*_store);
        NetworkOptions options;
        options.baseUrl = _devnet.url(u"replica"_qs, u"node canister HTTP"_qs);
        _network = std::make_unique<Network>(_storage.get(), options);
        _network->setUnauthorizedHandler([this] { ++_signOuts; });
        QCoro::waitFor(_network->initialize());
        _dataSource = std::make_unique<HomeRemoteDataSource>(_network.get(), QString());
        _repository = std::make_unique<HomeRepositoryImpl>(_dataSource.get());
    }

    void init() { _signOuts = 0; }

    void knownPrincipalGetsItsSummary() {
        QCoro::waitFor(_store->write(storeKeys::principalId, _knownPrincipal));
        const auto result = QCoro::waitFor(_repository->getUserData());
        QVERIFY(result.isRight());
        const UserDataEntity& entity = result.rightValue();
        QCOMPARE(entity.userPrincipalId, _knownPrincipal);
        QCOMPARE(entity.balance, 0.0);
        QCOMPARE(entity.todaysEarnings, 0.0);
        QCOMPARE(entity.referralCode.size(), 8);
        QCOMPARE(entity.totalReferral, u"0"_qs);
        QCOMPARE(_signOuts, 0);
    }

    void unknownOrMissingPrincipalIsRefusedAndSignsOut() {
        QCoro::waitFor(_store->write(storeKeys::principalId, u"2vxsx-fae"_qs));
        const auto unknown = QCoro::waitFor(_repository->getUserData());
        QVERIFY(unknown.isLeft());
        QCOMPARE(unknown.leftValue().type, ErrorType::server);
        QVERIFY(unknown.leftValue().error.contains(u"401"));
        QCOMPARE(_signOuts, 1);

        QCoro::waitFor(_store->deleteAll());
        const auto missing = QCoro::waitFor(_repository->getUserData());
        QVERIFY(missing.isLeft());
        QCOMPARE(_signOuts, 2);
    }

    void accountLoadThroughTheLoader() {
        QCoro::waitFor(_store->write(storeKeys::principalId, _knownPrincipal));
        LoadingOverlay overlay;
        AccountDataLoader loader(
            _repository.get(), &overlay,
            [this] { return std::optional(InternetIdentityEntity{_knownPrincipal}); },
            &getUserRewardHistory);
        QSignalSpy loaded(&loader, &AccountDataLoader::userDataLoaded);
        QSignalSpy histories(&loader, &AccountDataLoader::rewardHistoriesChanged);
        QCoro::waitFor(loader.getUserData());
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded[0][0].value<RequestStatus>(), RequestStatus::success);
        QCOMPARE(loaded[0][1].value<std::optional<UserDataEntity>>()->userPrincipalId,
                 _knownPrincipal);
        // The reward history is never empty: at least the default row.
        QVERIFY(histories.size() == 1 || histories.wait(5000));
        const auto rows = histories[0][0].value<QList<RewardHistoryEntity>>();
        QVERIFY(!rows.isEmpty());
        QCOMPARE(rows.last().userPrincipalId, _knownPrincipal);
        QTRY_VERIFY(!overlay.isVisible());
    }
};

QTEST_GUILESS_MAIN(AccountDataIntegrationTest)
#include "account_data_integration_test.moc"
