// The account summary from the devnet's node canister HTTP interface: the principal sent
// by the client's interceptor is accepted once known to the canister; an unknown one is
// answered 401, which fails the load and signs the user out. The loader then reads the
// summary and the reward history of a signed-in user with an agent.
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
#include "ic/agent/agent.h"
#include "ic/identity/ed25519_identity.h"
#include "temporary_home.h"

#include "core/async/task.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace norvane;
using norvane::test::DevnetProcess;

// The encrypted store links the tests to the client: a test writes a principal id there, and the
// requests made through _repository carry it. The client objects are built once and shared, so
// each test first writes the principal it needs and does not depend on what an earlier one left.
class AccountDataIntegrationTest : public QObject {
    Q_OBJECT

private:
    DevnetProcess _devnet{{u"replica"_qs}};
    QTemporaryDir _folder;
    // From here to _repository each object is built on the one before it and holds on to it by
    // pointer or reference. Keep this order, as members are destroyed in reverse.
    std::unique_ptr<EncryptedFileStore> _store;
    std::unique_ptr<SecureStorage> _storage;
    std::unique_ptr<Network> _network;
    std::unique_ptr<HomeRemoteDataSource> _dataSource;
    std::unique_ptr<HomeRepositoryImpl> _repository;
    QString _knownPrincipal;
    // A user whose rewards the node canister holds from the start.
    std::shared_ptr<const ic::Ed25519Identity> _rewarded =
        std::make_shared<ic::Ed25519Identity>(ic::Ed25519Identity::generate());
    // Counts calls of the unauthorized handler. It is reset before each test, so the expected
    // numbers hold within one test.
    int _signOuts = 0;

private Q_SLOTS:
    // Errors are appended to the error log in the background; the log's reader queues
    // behind those writes, so the test's home folder is left complete for its removal.
    void cleanupTestCase() { QCoro::waitFor(ErrorLogger::readLogs()); }

    // The ledger must be seeded before the devnet starts, and the service addresses are asked for
    // only once it runs.
    void initTestCase() {
        norvane::test::useTemporaryHome(_folder);
        const QString rewarded = _rewarded->principal().toText();
        // The ledger's times are in nanoseconds: 1700000000000 ms becomes 1700000000000000000,
        // less 3600 seconds gives 1699996400000000000. They are written as strings because a JSON
        // number read as a double cannot hold 19 digits exactly.
        const QString anHourAgo =
            QString::number(QDateTime::currentMSecsSinceEpoch() * 1'000'000 - 3'600'000'000'000);
        // The amount is in thousandths, so 2500 must come back from the loader as 2.5.
        const QJsonObject reward{{u"completeAt"_qs, anHourAgo},
                                 {u"assignedAt"_qs, anHourAgo},
                                 {u"milli"_qs, u"2500"_qs},
                                 {u"jobType"_qs, u"TWITTER_POST"_qs},
                                 {u"jobID"_qs, u"job-1"_qs},
                                 {u"user_principal_id"_qs, rewarded},
                                 {u"state"_qs, u"completed"_qs},
                                 {u"target"_qs, u"https://x.com/p"_qs},
                                 {u"fileId"_qs, 0}};
        // Listing the rewarded principal as known lets its summary request be accepted too.
        // Without that, the loader test would be answered 401.
        const QJsonObject ledger{{u"version"_qs, 1},
                                 {u"nextClientId"_qs, u"0"_qs},
                                 {u"nextFileId"_qs, 0},
                                 {u"nextJobId"_qs, 2},
                                 {u"knownPrincipals"_qs, QJsonArray{rewarded}},
                                 {u"files"_qs, QJsonObject{}},
                                 {u"balances"_qs, QJsonObject{}},
                                 {u"rewards"_qs, QJsonArray{reward}}};
        _devnet.seedStateFile(u"replica/ledger.json"_qs, QJsonDocument(ledger).toJson());
        const QString failure = _devnet.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QString error;
        // The script's output is the principal that the canister has come to know. An empty result
        // means the script failed, and its error text is then shown.
        _knownPrincipal = DevnetProcess::runNode(
            test::sourceDir() + u"/tests/oracles/network_known_principal.mjs",
            {_devnet.url(u"replica"_qs, u"replica"_qs), appEnv().nodeCanisterId()}, &error);
        QVERIFY2(!_knownPrincipal.isEmpty(), qPrintable(error));

        // The key is kept in a file beside the store, so the test does not touch the system's key
        // storage and both files go with the temporary folder.
        _store = std::make_unique<EncryptedFileStore>(
            _folder.path() + u"/store.bin",
            MasterKeyProvider(_folder.path() + u"/store.key", MasterKeyProvider::Backend::file));
        _storage = std::make_unique<SecureStorage>(*_store);
        NetworkOptions options;
        // The summary goes over the node canister's HTTP address, while the agent in the loader
        // test uses the replica's own address.
        options.baseUrl = _devnet.url(u"replica"_qs, u"node canister HTTP"_qs);
        _network = std::make_unique<Network>(_storage.get(), options);
        // Takes the place of the app's sign-out, so a refused request can be counted without a
        // session.
        _network->setUnauthorizedHandler([this] { ++_signOuts; });
        QCoro::waitFor(_network->initialize());
        _dataSource = std::make_unique<HomeRemoteDataSource>(_network.get(), QString());
        _repository = std::make_unique<HomeRepositoryImpl>(_dataSource.get());
    }

    void init() { _signOuts = 0; }

    // A principal that has earned nothing still gets a full summary: zero amounts, an
    // eight-character referral code and a referral count that is text, not a number.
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
        // This is the text form of the anonymous principal. It is well formed, so the refusal
        // comes from its being unknown to the canister.
        QCoro::waitFor(_store->write(storeKeys::principalId, u"2vxsx-fae"_qs));
        const auto unknown = QCoro::waitFor(_repository->getUserData());
        QVERIFY(unknown.isLeft());
        // The refusal arrives as a server error, and the status code is found only in its text.
        QCOMPARE(unknown.leftValue().type, ErrorType::server);
        QVERIFY(unknown.leftValue().error.contains(u"401"));
        QCOMPARE(_signOuts, 1);

        // With the store emptied the request has no principal to send. The count goes from 1 to 2,
        // as both loads belong to one test.
        QCoro::waitFor(_store->deleteAll());
        const auto missing = QCoro::waitFor(_repository->getUserData());
        QVERIFY(missing.isLeft());
        QCOMPARE(_signOuts, 2);
    }

    // The same principal has to be in the store, for the summary over HTTP, and behind the agent's
    // identity, for the reward history call.
    void accountLoadThroughTheLoader() {
        const QString principal = _rewarded->principal().toText();
        QCoro::waitFor(_store->write(storeKeys::principalId, principal));
        ic::AgentOptions agentOptions;
        agentOptions.host = QUrl(_devnet.url(u"replica"_qs, u"replica"_qs));
        agentOptions.rootKey = QByteArray::fromHex(appEnv().icRootKey().toLatin1());
        agentOptions.identity = _rewarded;
        const InternetIdentityEntity signedIn{principal, nullptr, ic::Agent::create(agentOptions)};
        LoadingOverlay overlay;
        // The signed-in user and the history call are passed in as functions. Here the user is
        // fixed, but the history call is the real one and reaches the canister.
        AccountDataLoader loader(
            _repository.get(), &overlay, [signedIn] { return std::optional(signedIn); },
            &getUserRewardHistory);
        // Both spies are attached before the load, or signals sent while it runs would be missed.
        QSignalSpy loaded(&loader, &AccountDataLoader::userDataLoaded);
        QSignalSpy histories(&loader, &AccountDataLoader::rewardHistoriesChanged);
        QCoro::waitFor(loader.getUserData());
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded[0][0].value<RequestStatus>(), RequestStatus::success);
        QCOMPARE(loaded[0][1].value<std::optional<UserDataEntity>>()->userPrincipalId, principal);
        // The canister's reward of an hour ago, not the default row of a failed call.
        QVERIFY(histories.size() == 1 || histories.wait(5000));
        // The history may arrive during the load or after it. The check above looks at the count
        // first because wait() only notices a signal that is still to come.
        const auto rows = histories[0][0].value<QList<RewardHistoryEntity>>();
        QStringList jobs;
        // Other rows are allowed and only their job ids are gathered, to be shown if job-1 is
        // missing.
        for (const auto& row : rows) {
            if (row.jobID == u"job-1") {
                QCOMPARE(row.reward, 2.5);
                QCOMPARE(row.userPrincipalId, principal);
            }
            jobs.append(row.jobID);
        }
        // Needed besides the checks in the loop, which would pass unnoticed if the list were empty
        // or lacked this job.
        QVERIFY2(jobs.contains(u"job-1"_qs), qPrintable(jobs.join(u", ")));
        // The overlay may be hidden a little after the signals, so this polls instead of checking
        // once.
        QTRY_VERIFY(!overlay.isVisible());
    }
};

QTEST_GUILESS_MAIN(AccountDataIntegrationTest)
#include "account_data_integration_test.moc"
