// Granted rewards owed in the ledger, settled against anvil with the network's contracts:
// a chain that is down for longer than the retry interval, and a recording process killed
// (-9) while the record's or the mint's answer is still on its way. In each case
// the reward is recorded and minted exactly once on chain, and the task's row carries both
// transaction hashes.
#include "core/env/env.h"
#include "core/logger/error_logger.h"
#include "devnet_process.h"
#include "evm_wait.h"
#include "feature/home/presentation/cubit/wallet_cubit.h"
#include "feature/ledger/activity_ledger.h"
#include "feature/wallet/owner_key.h"
#include "temporary_home.h"

#include "core/async/task.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <evm/hex.h>
#include <evm/json_rpc_client.h>
#include <evm/keccak.h>
#include <evm/private_key.h>

using namespace norvane;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using norvane::test::DevnetProcess;

namespace {

// A Solidity event's first topic is the Keccak-256 hash of its signature text, so the text must be
// the canonical form: argument types only, no names, no spaces. One extra space gives another
// hash, and the log filter then matches nothing.
QString topic(const char* signature) {
    return evm::toHex(evm::keccak256(QByteArray(signature)));
}

// An address as a 32-byte log topic.
QString addressTopic(const QString& address) {
    // An indexed address fills a whole 32-byte word, padded on the left: mid(2) drops the 0x, and
    // 24 zeros plus the 40 address digits make the 64 digits of 32 bytes.
    return u"0x"_s + QString(24, u'0') + address.mid(2).toLower();
}

// The outage test waits at most 30 s for three attempts, so the retry times have to stay far below
// that. The intervals here begin at 300 ms and are capped at 2 s.
WalletTimings quickTimings() {
    WalletTimings timings;
    timings.mintDelay = 200ms;
    timings.retryBase = 300ms;
    timings.retryCap = 2s;
    timings.receiptTimeout = 20s;
    timings.receiptPoll = 100ms;
    return timings;
}

} // namespace

// The cases share one chain, one ledger file and one ledger object, and are kept apart by a fresh
// principal, a text that contains it and a new task key. Every case ends by checking that the
// ledger as a whole owes nothing, so a debt left behind by one case also fails the cases after it.
class OwedSettlementTest : public QObject {
    Q_OBJECT

private:
    DevnetProcess _devnet{{u"evm"_s, u"faults"_s}};
    QTemporaryDir _home;
    QTemporaryDir _ledgerFolder;
    // Declared after _ledgerFolder, so it is destroyed first and the database is closed before its
    // folder is deleted.
    std::unique_ptr<ActivityLedger> _ledger;
    std::unique_ptr<evm::JsonRpcClient> _chain;
    ChainSettings _settings;
    // The number behind the last row's key. It is raised before use, so the first task is 1 with
    // the key "test:1".
    int _tasks = 0;

    // Builds a controller as a fresh start of the program would have it. It holds a bare pointer
    // to the ledger, so the returned wallet must go before _ledger does; the cases keep it in a
    // local variable. The settings are read through this on each call, not copied here.
    std::unique_ptr<WalletCubit> walletFor(const QString& principal) {
        auto wallet = std::make_unique<WalletCubit>(
            [principal] { return std::optional(InternetIdentityEntity{principal}); },
            [this] { return _settings; }, quickTimings());
        // Must give the same key as rewardedTask() writes: task 3 becomes "test:3". With another
        // form the hashes could not be found on the task's row.
        wallet->setLedger(_ledger.get(), [](quint64 task) -> QString {
            return u"test:"_s + QString::number(task);
        });
        return wallet;
    }

    // A rewarded task's row, as the recorder writes it before the recording starts.
    quint64 rewardedTask() {
        LedgerEntry entry;
        entry.key = u"test:"_s + QString::number(++_tasks);
        entry.kind = u"TWITTER_FOLLOW_LIST"_s;
        entry.address = u"https://x.com/someone/following"_s;
        entry.receivedAt = QDateTime::currentDateTimeUtc();
        entry.outcome = TaskOutcome::rewarded;
        entry.reward = 1.5;
        // QVERIFY cannot be used in a function that returns a value, because it leaves with a bare
        // return. qFatal ends the whole run instead.
        if (!waitForTask(_ledger->insert(entry)).isEmpty()) {
            qFatal("cannot write a task");
        }
        return quint64(_tasks);
    }

    // An answer that is not a JSON object comes back as an empty object, so a field read from it
    // counts as 0 and a polling check simply goes on polling.
    QJsonObject chainFault(const QJsonObject& command) const {
        return QJsonDocument::fromJson(_devnet.fault(u"evm"_s, command)).object();
    }

    // Searches from the first block; with no toBlock the node searches up to the latest one. The
    // count therefore covers the chain's whole life, and a duplicate sent at any time would show.
    QJsonArray logs(const QString& address, const QJsonArray& topics) const {
        const QJsonObject filter{
            {u"fromBlock"_s, u"0x0"_s}, {u"address"_s, address}, {u"topics"_s, topics}};
        return waitForTask(_chain->request(u"eth_getLogs"_s, QJsonArray{filter})).toArray();
    }

    // Records of this text in the registry, and mints to this principal's owner.
    int recordsOf(const QString& text) const {
        // Topics match by position, and a null matches anything. The signature is fixed, the
        // uint256 is left open, and the third topic is the hash of the text's UTF-8 bytes.
        return int(logs(_settings.norvaneDataIntegrityRegistry,
                        {topic("StringHashStored(uint256,bytes32,address,string)"), QJsonValue(),
                         evm::toHex(evm::keccak256(text.toUtf8()))})
                       .size());
    }
    // A token mint appears as a Transfer from the zero address, so the sender topic is fixed to
    // zero and the receiver topic to the owner. The owner address is derived from the principal,
    // which is why a new principal starts with no mints.
    QJsonArray mintsTo(const QString& principal) const {
        const QString owner =
            evm::PrivateKey::fromHex(ownerKeyFromPrincipal(principal)).address().toHex();
        return logs(_settings.norvanePoint,
                    {topic("Transfer(address,address,uint256)"),
                     addressTopic(u"0x0000000000000000000000000000000000000000"_s),
                     addressTopic(owner)});
    }

    LedgerEntry taskRow(quint64 task) const {
        for (const LedgerEntry& row : waitForTask(_ledger->recent(100))) {
            if (row.key == u"test:"_s + QString::number(task)) {
                return row;
            }
        }
        qFatal("no task row");
    }

    // Each reward recorded and minted once, the row with both hashes, nothing owed.
    void verifySettledOnce(const QString& principal, const QString& text, quint64 task) {
        QCOMPARE(recordsOf(text), 1);
        const QJsonArray mints = mintsTo(principal);
        QCOMPARE(mints.size(), 1);
        // The amount is not indexed, so it is in the log's data: a reward of 1.5 with 18 decimals
        // is 1.5 × 10^18 units.
        QCOMPARE(evm::parseQuantity(mints.at(0)[u"data"_s].toString()),
                 evm::Uint256(1'500'000'000'000'000'000ULL));
        const LedgerEntry row = taskRow(task);
        QVERIFY(!row.recordTx.isEmpty());
        QCOMPARE(row.mintTx, mints.at(0)[u"transactionHash"_s].toString());
        QVERIFY(waitForTask(_ledger->openOwedMints()).isEmpty());
        qInfo("%s: %d record(s) and %lld mint(s) of result %s", QTest::currentTestFunction(),
              recordsOf(text), qlonglong(mints.size()),
              qPrintable(evm::toHex(evm::keccak256(text.toUtf8()))));
    }

    // The random part makes the owner's address and the result text new in each case, so the
    // counts of records and mints start at zero on the shared chain.
    static QString newPrincipal() {
        return u"owed-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
    }

    // Kills a recording process (-9) while the chain forwarder holds the answer to its send
    // to `contract`: the transaction is on chain, the process never learned its hash from
    // the node. A controller started afresh then settles from the ledger.
    void killedWhileTheSendIsInFlight(const QString& contract, OwedStep step) {
        const QString principal = newPrincipal();
        const QString text = u"[{\"screen_name\":\"held-"_s + principal + u"\"}]"_s;
        const quint64 task = rewardedTask();
        // The hold must be in place before the helper starts, or its send could be answered before
        // anything stops it. Only sends to `contract` are held: for the mint step the record
        // passes first.
        chainFault({{u"action"_s, u"hold"_s}, {u"to"_s, contract}});
        QProcess helper;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"OWED_HELPER_FUNDING_KEY"_s, _settings.fundingPk);
        helper.setProcessEnvironment(environment);
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Seven arguments in the order the helper reads them; with its own name that makes the
        // eight it insists on, otherwise it exits with 2. The ledger path is the file this process
        // also has open.
        helper.start(qEnvironmentVariable("OWED_RECORDING_HELPER"),
                     {_ledgerFolder.filePath(u"activity.sqlite"_s), _settings.chainRpcUrl,
                      _settings.norvanePoint, _settings.norvaneDataIntegrityRegistry, principal,
                      text, u"test:"_s + QString::number(task)});
        QVERIFY2(helper.waitForStarted(), qPrintable(helper.errorString()));
        // The condition is asked anew on each poll. One held send means that the transaction has
        // left the helper and its answer has not come back.
        QTRY_VERIFY_WITH_TIMEOUT(chainFault({{u"action"_s, u"list"_s}})[u"held"_s].toInt() == 1,
                                 60000);
        helper.kill();
        QVERIFY(helper.waitForFinished(10000));
        // CrashExit shows that the signal ended the helper. Had it returned from main first, the
        // status would be NormalExit and the case would prove nothing about a kill.
        QCOMPARE(helper.exitStatus(), QProcess::CrashExit);
        // Cleared only after the helper is dead; earlier, the held answer could still reach it.
        chainFault({{u"action"_s, u"clear"_s}});

        // A snapshot taken before the new controller exists. The last check compares against it,
        // so it must not be read later.
        const QList<OwedMint> owed = waitForTask(_ledger->openOwedMints());
        QCOMPARE(owed.size(), 1);
        QCOMPARE(owed.constFirst().resultHash, evm::toHex(evm::keccak256(text.toUtf8())));
        // The held transaction's hash was kept before it left, and it is on chain.
        QCOMPARE(owed.constFirst().sent(step).size(), 1);
        QCOMPARE(recordsOf(text), 1);
        // Killed at the record, no mint has been sent yet; killed at the mint, the one mint is
        // already on chain and must stay the only one.
        QCOMPARE(mintsTo(principal).size(), step == OwedStep::mint ? 1 : 0);

        // No recording is asked for here: attaching the ledger is enough to have the debt settled.
        // The variable keeps the controller alive while the next line polls.
        auto restarted = walletFor(principal);
        QTRY_COMPARE_WITH_TIMEOUT(waitForTask(_ledger->openOwedMints()).size(), 0, 60000);
        verifySettledOnce(principal, text, task);
        // Nothing of the first process was sent again.
        const LedgerEntry row = taskRow(task);
        QCOMPARE(step == OwedStep::record ? row.recordTx : row.mintTx,
                 owed.constFirst().sent(step).constFirst());
    }

private Q_SLOTS:
    void initTestCase() {
        norvane::test::useTemporaryHome(_home);
        const QString failure = _devnet.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QString rpc = _devnet.url(u"evm"_s, u"EVM chain (anvil)"_s);
        QVERIFY(!rpc.isEmpty());
        // Filled only now because the endpoint and the funding key exist once the devnet runs.
        _settings = ChainSettings{rpc,
                                  ChainSettings::monadTestnetChainId,
                                  appEnv().norvaneWalletFactory(),
                                  appEnv().norvanePoint().toLower(),
                                  appEnv().norvaneDataIntegrityRegistry().toLower(),
                                  _devnet.clientSecrets().value(u"NORVANE_FUNDING_PK"_s)};
        _chain = std::make_unique<evm::JsonRpcClient>(QUrl(rpc));
        _ledger = std::make_unique<ActivityLedger>(_ledgerFolder.filePath(u"activity.sqlite"_s));
        QVERIFY(waitForTask(_ledger->opened()).error.isEmpty());
    }

    void cleanupTestCase() { QCoro::waitFor(ErrorLogger::readLogs()); }

    void aRewardIsRecordedAndMintedOnce() {
        const QString principal = newPrincipal();
        const QString text = u"[{\"content\":\"plain "_s + principal + u"\"}]"_s;
        const quint64 task = rewardedTask();
        auto wallet = walletFor(principal);
        const OnChainRecord record = waitForTask(wallet->recordResult(text, 1.5, task));
        QVERIFY2(!record.failure, qPrintable(record.failure.value_or(QString())));
        // Not owed right after the await: the mint was part of the awaited work, not left to a
        // later retry.
        QVERIFY(!record.owed);
        QCOMPARE(wallet->owedMints(), 0);
        QCOMPARE(taskRow(task).recordTx, record.recordTx);
        verifySettledOnce(principal, text, task);
    }

    void aChainOutageLongerThanTheRetryIntervalEndsInOneMint() {
        const QString principal = newPrincipal();
        const QString text = u"[{\"content\":\"outage "_s + principal + u"\"}]"_s;
        const quint64 task = rewardedTask();
        auto wallet = walletFor(principal);
        // The null count sets no limit, so the chain stays down until the clear below.
        chainFault({{u"action"_s, u"down"_s}, {u"count"_s, QJsonValue()}});
        const OnChainRecord record = waitForTask(wallet->recordResult(text, 1.5, task));
        QVERIFY(record.failure);
        QVERIFY(record.owed);
        QCOMPARE(wallet->owedMints(), 1);
        QCOMPARE(wallet->owedNotes().constFirst().taskKey, u"test:"_s + QString::number(task));
        QVERIFY(wallet->owedNotes().constFirst().nextTryAt);
        // The outage lasts several retry intervals: the timer tries again and backs off.
        QTRY_VERIFY_WITH_TIMEOUT(waitForTask(_ledger->openOwedMints()).constFirst().attempts >= 3,
                                 30000);
        const OwedMint during = waitForTask(_ledger->openOwedMints()).constFirst();
        // Nothing reached the chain, so nothing was noted as sent.
        QVERIFY(during.recordTxs.isEmpty());
        chainFault({{u"action"_s, u"clear"_s}});
        // Nothing calls the wallet again after the clear; its own next retry has to settle the
        // debt.
        QTRY_COMPARE_WITH_TIMEOUT(wallet->owedMints(), 0, 60000);
        verifySettledOnce(principal, text, task);
    }

    void killedWithTheRecordInFlight() {
        killedWhileTheSendIsInFlight(_settings.norvaneDataIntegrityRegistry, OwedStep::record);
    }

    void killedWithTheMintInFlight() {
        killedWhileTheSendIsInFlight(_settings.norvanePoint, OwedStep::mint);
    }
};

// Runs on a QCoreApplication: timers, processes and sockets need an event loop but no display.
QTEST_GUILESS_MAIN(OwedSettlementTest)
#include "owed_settlement_test.moc"
