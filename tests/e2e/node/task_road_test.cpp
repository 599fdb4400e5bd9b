// The road of one task, end to end on the local network: the node switched on, a task
// from the network scraped in a hidden page, the result stored in the storage canister
// and announced, the reward notice updating the figures, the result recorded on chain
// with its points minted, and the reward history reloaded with the new row; the
// activity ledger keeps each task's row through all of it.
#include "core/async/detached.h"
#include "core/error/norvane_error.h"
#include "core/logger/error_logger.h"
#include "core/network/web_socket_connection.h"
#include "feature/app/presentation/cubit/app_cubit.h"
#include "feature/home/presentation/cubit/home_cubit.h"
#include "feature/ledger/activity_ledger.h"
#include "feature/ledger/activity_recorder.h"
#include "feature/wallet/contract_asset.h"
#include "feature/wallet/owner_key.h"
#include "home_fixture.h"

#include <evm/contract.h>
#include <evm/contract_abi.h>
#include <evm/json_rpc_client.h>
#include <evm/private_key.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

using namespace norvane;
using namespace std::chrono_literals;
using norvane::test::HomeFixture;

namespace {

HomeTimings roadTimings() {
    HomeTimings timings;
    timings.registrationSettle = 300ms;
    timings.nodeWatchdog = 10s;
    return timings;
}

// The stored file of the given id: its description and its bytes, from the devnet's
// state folder.
struct StoredFile {
    QJsonObject description;
    QByteArray content;
};

StoredFile storedFile(const QString& stateDir, const QString& id) {
    QFile ledgerFile(stateDir + u"/replica/ledger.json");
    if (!ledgerFile.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QJsonObject ledger = QJsonDocument::fromJson(ledgerFile.readAll()).object();
    QFile content(stateDir + u"/replica/storage/" + id + u".bin");
    if (!content.open(QIODevice::ReadOnly)) {
        return {};
    }
    return {ledger[u"files"][id].toObject(), content.readAll()};
}

// The text as one JSON string literal.
QByteArray asJsonString(const QString& text) {
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// The first value of a read-only contract call; fails the test on an error.
evm::AbiValue firstValue(QCoro::Task<QList<evm::AbiValue>> call) {
    std::optional<QList<evm::AbiValue>> values;
    QString failure;
    startDetached(
        [](QCoro::Task<QList<evm::AbiValue>> inner,
           std::optional<QList<evm::AbiValue>>& out) -> QCoro::Task<void> {
            out = co_await std::move(inner);
        }(std::move(call), values),
        [&failure](std::exception_ptr error) { failure = errorText(error); });
    for (int i = 0; i < 600 && !values && failure.isEmpty(); ++i) {
        QTest::qWait(100);
    }
    if (!values || values->isEmpty()) {
        qFatal("contract call failed: %s", qPrintable(failure));
    }
    return values->constFirst();
}

} // namespace

class TaskRoadTest : public QObject {
    Q_OBJECT

private:
    HomeFixture _fixture{{u"x"_qs, u"replica"_qs, u"gateway"_qs, u"evm"_qs, u"faults"_qs},
                         roadTimings()};
    QTemporaryDir _ledgerFolder;
    ActivityLedger _ledger{_ledgerFolder.filePath(u"activity.sqlite"_qs)};
    ActivityRecorder _activity{&_ledger};

    std::optional<LedgerEntry> lastLedgerRow() { return QCoro::waitFor(_ledger.lastTask()); }

private Q_SLOTS:
    void initTestCase() {
        // The network sends the first task 5 s after the node connects, then waits.
        _fixture.devnet().setSetting(u"DEVNET_TASK_INTERVAL_MS"_qs, u"600000"_qs);
        const QString failure = _fixture.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        _activity.follow(&_fixture.home());
    }

    void cleanupTestCase() { QCoro::waitFor(ErrorLogger::readLogs()); }

    void oneTaskFromAssignmentToMintedPoints() {
        HomeCubit& home = _fixture.home();
        QCoro::waitFor(home.getUserData());
        QVERIFY(home.state().userDataEntity);
        QCOMPARE(home.state().userDataEntity->balance, 0.0);

        startDetached(home.setActive(true));
        QTRY_VERIFY_WITH_TIMEOUT(home.state().isActive, 30000);
        QCOMPARE(_fixture.gatewayConnections().size(), 2);

        // The task arrives, is scraped in a hidden page and delivered.
        QTRY_VERIFY_WITH_TIMEOUT(home.state().isScraping, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(home.state().scrapData && !home.state().isScraping, 90000);
        const QString result = *home.state().scrapData;
        QVERIFY2(result != u"null"_qs, "the page gave no result");

        // Stored as one JSON string in the storage canister, under a ".json" name.
        const StoredFile file = storedFile(_fixture.devnet().stateDir(), u"0"_qs);
        QCOMPARE(file.content, asJsonString(result));
        QCOMPARE(file.description[u"size"].toString(), QString::number(file.content.size()));
        QVERIFY(file.description[u"name"].toString().endsWith(u".json"));

        // Announced on the RPC connection with the file id and the NODE connection's
        // client id; the network read the file back, found what the page holds and
        // sent the reward notice: the figures change and the history reloads.
        QTRY_VERIFY_WITH_TIMEOUT(home.state().userDataEntity->balance > 0, 30000);
        const QJsonObject announcement = lastReceived(u"TWITTER_SCRAPE_RESULT"_qs);
        QCOMPARE(announcement[u"canisterId"].toString(), _fixture.env().rpcCanisterId());
        QCOMPARE(announcement[u"data"].toString(), u"0"_qs);
        QCOMPARE(announcement[u"nodeClientId"].toString(), nodeClientId());
        const QJsonObject verdict = lastVerdict();
        QVERIFY2(verdict[u"rewarded"].toBool(), qPrintable(verdict[u"reason"].toString()));
        QCOMPARE(verdict[u"fileId"].toInt(-1), 0);
        QVERIFY(home.state().userDataEntity->todaysEarnings > 0);
        QTRY_VERIFY_WITH_TIMEOUT(
            std::any_of(home.state().rewardHistories.cbegin(), home.state().rewardHistories.cend(),
                        [](const RewardHistoryEntity& row) { return row.reward > 0; }),
            60000);

        // Recorded on chain, and the earning minted to the owner.
        evm::JsonRpcClient chain{QUrl(_fixture.env().chainRpcUrl())};
        const evm::Contract registry(
            evm::ContractAbi::fromJson(readContractAsset(contractAsset::dataIntegrityRegistry)),
            evm::Address::fromHex(_fixture.env().norvaneDataIntegrityRegistry()));
        const evm::Contract point(
            evm::ContractAbi::fromJson(readContractAsset(contractAsset::point)),
            evm::Address::fromHex(_fixture.env().norvanePoint()));
        const evm::Address owner =
            evm::PrivateKey::fromHex(ownerKeyFromPrincipal(home.getPrincipalId())).address();
        QTRY_VERIFY_WITH_TIMEOUT(
            firstValue(chain.callFunction(registry, u"isStored"_qs, {evm::AbiValue(result)}))
                .toBool(),
            60000);
        QTRY_VERIFY_WITH_TIMEOUT(
            firstValue(chain.callFunction(point, u"balanceOf"_qs, {evm::AbiValue(owner)}))
                    .toUint() > 0,
            60000);

        // The ledger's row: the task as it came, its delivery, reward and both
        // transactions.
        QTRY_VERIFY_WITH_TIMEOUT(!lastLedgerRow().value_or(LedgerEntry{}).mintTx.isEmpty(), 30000);
        const LedgerEntry row = *lastLedgerRow();
        QCOMPARE(row.outcome, TaskOutcome::rewarded);
        QVERIFY(row.address.startsWith(u"http"));
        QVERIFY(!row.kind.isEmpty());
        QCOMPARE(row.fileId, u"0"_qs);
        QCOMPARE(row.resultBytes, std::optional<qint64>(result.toUtf8().size()));
        QVERIFY(row.reward.value_or(0) > 0);
        QVERIFY(row.scrapeMs.value_or(0) > 0);
        QVERIFY(row.recordTx.startsWith(u"0x"));
        QVERIFY(row.mintTx.startsWith(u"0x"));
        QVERIFY(row.finishedAt && *row.finishedAt >= row.receivedAt);
    }

    // The network told to expect something else: the delivered result earns nothing,
    // and the client records nothing on chain and shows no reward.
    void wrongResultEarnsNothing() {
        HomeCubit& home = _fixture.home();
        QVERIFY(home.state().isActive);
        const double balance = home.state().userDataEntity->balance;
        const qsizetype rows = home.state().rewardHistories.size();
        const QString previous = home.state().scrapData.value_or(QString());
        _fixture.devnet().fault(
            u"x"_qs, {{u"mode"_qs, u"expect"_qs}, {u"result"_qs, u"not what the page holds"_qs}});

        const QJsonArray jobs =
            _fixture.gateway({{u"action"_qs, u"dispatch"_qs}, {u"principal"_qs, principal()}})
                .value(u"jobs")
                .toArray();
        QCOMPARE(jobs.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(home.state().isScraping, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!home.state().isScraping && home.state().scrapData != previous,
                                 90000);
        const QString result = *home.state().scrapData;

        QTRY_VERIFY_WITH_TIMEOUT(lastVerdict()[u"jobID"] == jobs[0][u"jobID"], 30000);
        const QJsonObject verdict = lastVerdict();
        QVERIFY(!verdict[u"rewarded"].toBool());
        QVERIFY2(verdict[u"reason"].toString().contains(u"does not match"),
                 qPrintable(verdict[u"reason"].toString()));
        QCOMPARE(lastReceived(u"TWITTER_SCRAPE_RESULT"_qs)[u"nodeClientId"].toString(),
                 nodeClientId());

        // A notice would have come with the verdict; give a stray one time to arrive.
        QTest::qWait(2000);
        QCOMPARE(home.state().userDataEntity->balance, balance);
        QCoro::waitFor(home.getUserData());
        QCOMPARE(home.state().userDataEntity->balance, balance);
        QCOMPARE(home.state().rewardHistories.size(), rows);
        evm::JsonRpcClient chain{QUrl(_fixture.env().chainRpcUrl())};
        const evm::Contract registry(
            evm::ContractAbi::fromJson(readContractAsset(contractAsset::dataIntegrityRegistry)),
            evm::Address::fromHex(_fixture.env().norvaneDataIntegrityRegistry()));
        QVERIFY(!firstValue(chain.callFunction(registry, u"isStored"_qs, {evm::AbiValue(result)}))
                     .toBool());
        // Delivered, never rewarded.
        const auto row = lastLedgerRow();
        QVERIFY(row);
        QCOMPARE(row->outcome, TaskOutcome::delivered);
        QVERIFY(!row->reward);
        QVERIFY(row->mintTx.isEmpty());
        _fixture.devnet().fault(u"x"_qs, {{u"mode"_qs, u"clear"_qs}});
    }

private:
    QString principal() { return _fixture.home().getPrincipalId(); }

    QString nodeClientId() {
        for (const QJsonObject& connection : _fixture.gatewayConnections()) {
            if (connection[u"canisterId"].toString() == _fixture.env().nodeCanisterId()) {
                return connection[u"clientId"].toString();
            }
        }
        return {};
    }

    // The newest message of the given text the gateway took from this user, with the
    // canister of the connection it came on.
    QJsonObject lastReceived(const QString& text) const {
        QJsonObject found;
        for (const QJsonObject& connection : _fixture.gatewayConnections()) {
            for (const QJsonValue& message : connection[u"received"].toArray()) {
                if (message[u"text"].toString() == text) {
                    found = message.toObject();
                    found[u"canisterId"] = connection[u"canisterId"];
                }
            }
        }
        return found;
    }

    // The network's judgement of this user's newest result.
    QJsonObject lastVerdict() {
        QJsonObject found;
        const QJsonArray results =
            _fixture.gateway({{u"action"_qs, u"list"_qs}}).value(u"results").toArray();
        for (const QJsonValue& result : results) {
            if (result[u"principal"].toString() == principal()) {
                found = result.toObject();
            }
        }
        return found;
    }
};

int main(int argc, char** argv) {
    QtWebEngineQuick::initialize();
    QApplication app(argc, argv);
    TaskRoadTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "task_road_test.moc"
