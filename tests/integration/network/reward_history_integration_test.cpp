// The reward history from the devnet's node canister through our Internet Computer
// agent: the canister's rows of the last 30 days with placeholder days, the "err"
// answer for another user's history and the empty "ok" of a new user, each read into
// the list the dashboard shows.
#include "core/env/env.h"
#include "core/logger/error_logger.h"
#include "core/overlay/loading_overlay.h"
#include "devnet_process.h"
#include "feature/home/data/reward_history_call.h"
#include "feature/home/domain/home_repository.h"
#include "feature/home/domain/reward_history_window.h"
#include "feature/home/presentation/account/account_data_loader.h"
#include "feature/utils/date_utils.h"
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

namespace {

// Not asked for: the loader here only loads the history.
class NoHomeRepository final : public HomeRepository {
public:
    QCoro::Task<Either<NetworkError, UserDataEntity>> getUserData() override { co_return {}; }
    QCoro::Task<Either<NetworkError, QList<SpeedTestServer>>> getSpeedTestServer() override {
        co_return {};
    }
    QCoro::Task<int> getSpeedTestPing(QString) override { co_return 0; }
};

QJsonObject rewardRow(const QString& principal, const QString& completeAtNs, const QString& jobID) {
    return {{u"completeAt"_qs, completeAtNs},
            {u"assignedAt"_qs, completeAtNs},
            {u"milli"_qs, u"2500"_qs},
            {u"jobType"_qs, u"TWITTER_POST"_qs},
            {u"jobID"_qs, jobID},
            {u"user_principal_id"_qs, principal},
            {u"state"_qs, u"completed"_qs},
            {u"target"_qs, u"https://x.com/p"_qs},
            {u"fileId"_qs, 0}};
}

QString nanos(const QDateTime& at, int extraNanoseconds = 0) {
    return QString::number(at.toMSecsSinceEpoch() * 1'000'000 + extraNanoseconds);
}

QStringList describe(const QList<RewardHistoryEntity>& rows) {
    QStringList lines;
    for (const auto& row : rows) {
        lines.append(normalizeDate(row.completeAt()) % u' ' % row.jobID);
    }
    return lines;
}

} // namespace

class RewardHistoryIntegrationTest : public QObject {
    Q_OBJECT

private:
    DevnetProcess _devnet{{u"replica"_qs}};
    QTemporaryDir _home;
    // 15:00 UTC today, so that whole days around it stay on their dates.
    const QDateTime _now{QDate::currentDate(), QTime(15, 0), Qt::UTC};
    std::shared_ptr<const ic::Ed25519Identity> _owner =
        std::make_shared<ic::Ed25519Identity>(ic::Ed25519Identity::generate());
    NoHomeRepository _repository;
    LoadingOverlay _overlay;

    InternetIdentityEntity signedIn(std::shared_ptr<const ic::Ed25519Identity> identity) {
        ic::AgentOptions options;
        options.host = QUrl(_devnet.url(u"replica"_qs, u"replica"_qs));
        options.rootKey = QByteArray::fromHex(appEnv().icRootKey().toLatin1());
        options.identity = identity;
        return InternetIdentityEntity{identity->principal().toText(), nullptr,
                                      ic::Agent::create(options)};
    }

    QList<RewardHistoryEntity> load(const InternetIdentityEntity& identity,
                                    const QString& principalId) {
        AccountDataLoader loader(
            &_repository, &_overlay,
            [identity, principalId] {
                InternetIdentityEntity asked = identity;
                asked.principalId = principalId;
                return std::optional(asked);
            },
            &getUserRewardHistory);
        loader.setClock([this] { return _now.toLocalTime(); });
        QSignalSpy histories(&loader, &AccountDataLoader::rewardHistoriesChanged);
        QCoro::waitFor(loader.getRewardHistory());
        if (histories.size() != 1) {
            return {};
        }
        return histories[0][0].value<QList<RewardHistoryEntity>>();
    }

private Q_SLOTS:
    void cleanupTestCase() { QCoro::waitFor(ErrorLogger::readLogs()); }

    void initTestCase() {
        norvane::test::useTemporaryHome(_home);
        // The owner's rows, kept by the node canister: rewards today (twice, one with
        // nanoseconds ending in 789), two and five days ago, one 31 days ago and one
        // 23 hours ahead.
        const QString owner = _owner->principal().toText();
        const QJsonArray rewards{
            rewardRow(owner, nanos(_now.addSecs(-3600), 789), u"today"_qs),
            rewardRow(owner, nanos(_now.addSecs(-7200)), u"today-earlier"_qs),
            rewardRow(owner, nanos(_now.addDays(-2).addSecs(-3600)), u"two-days"_qs),
            rewardRow(owner, nanos(_now.addDays(-5).addSecs(-3600)), u"five-days"_qs),
            rewardRow(owner, nanos(_now.addDays(-31)), u"too-old"_qs),
            rewardRow(owner, nanos(_now.addSecs(23 * 3600)), u"ahead"_qs),
        };
        const QJsonObject ledger{{u"version"_qs, 1},
                                 {u"nextClientId"_qs, u"0"_qs},
                                 {u"nextFileId"_qs, 0},
                                 {u"nextJobId"_qs, 1},
                                 {u"knownPrincipals"_qs, QJsonArray{owner}},
                                 {u"files"_qs, QJsonObject{}},
                                 {u"balances"_qs, QJsonObject{}},
                                 {u"rewards"_qs, rewards}};
        _devnet.seedStateFile(u"replica/ledger.json"_qs, QJsonDocument(ledger).toJson());
        const QString failure = _devnet.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void canisterRowsBecomeThe30DayHistory() {
        const InternetIdentityEntity owner = signedIn(_owner);
        const auto history = load(owner, owner.principalId);
        const QDate today = _now.date();
        const auto day = [today](int back) {
            return normalizeDate(QDateTime(today.addDays(-back), QTime(12, 0), Qt::UTC));
        };
        QCOMPARE(describe(history),
                 (QStringList{day(5) + u" five-days", day(4) + u" -", day(3) + u" -",
                              day(2) + u" two-days", day(1) + u" -", day(0) + u" today-earlier",
                              day(0) + u" today", day(-1) + u" ahead"}));
        // Nanoseconds become microseconds; the last three digits are dropped.
        QCOMPARE(history[6].completeAtMicros, _now.addSecs(-3600).toMSecsSinceEpoch() * 1000);
        QCOMPARE(history[6].reward, 2.5);
        QCOMPARE(history[1].reward, 0.0);
        QCOMPARE(history[1].userPrincipalId, owner.principalId);
        QVERIFY(!_overlay.isVisible());
    }

    void anotherUsersHistoryOrNoneGivesTheDefaultRow() {
        const InternetIdentityEntity stranger =
            signedIn(std::make_shared<ic::Ed25519Identity>(ic::Ed25519Identity::generate()));
        // Asking for the owner's history: the canister answers "err".
        const auto refused = load(stranger, _owner->principal().toText());
        QCOMPARE(describe(refused), QStringList{normalizeDate(_now) + u" -"});
        // A user without rewards: an empty "ok".
        const auto empty = load(stranger, stranger.principalId);
        QCOMPARE(describe(empty), QStringList{normalizeDate(_now) + u" -"});
        QCOMPARE(empty[0].completeAt(), _now);
        QCOMPARE(empty[0].userPrincipalId, stranger.principalId);
        // The raw answers, as the canister gave them.
        const QJsonValue err = QCoro::waitFor([&]() -> QCoro::Task<QJsonValue> {
            InternetIdentityEntity asked = stranger;
            asked.principalId = _owner->principal().toText();
            co_return co_await getUserRewardHistory(asked);
        }());
        QVERIFY(err.toObject().contains(u"err"));
    }
};

QTEST_GUILESS_MAIN(RewardHistoryIntegrationTest)
#include "reward_history_integration_test.moc"
