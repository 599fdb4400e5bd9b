// The wallet controller and its contract services against anvil with the network's
// contracts. Every JSON-RPC exchange passes through a recorder; the signed transactions are
// read back by ethers (tests/oracles/wallet_oracle.mjs).
#include "core/env/env.h"
#include "core/logger/error_logger.h"
#include "core/logger/log.h"
#include "devnet_process.h"
#include "evm_wait.h"
#include "feature/home/presentation/cubit/wallet_cubit.h"
#include "feature/wallet/funding_account.h"
#include "feature/wallet/owner_key.h"
#include "logged_errors.h"
#include "rpc_recorder.h"
#include "temporary_home.h"

#include "core/async/task.h"
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <evm/contract.h>
#include <evm/contract_abi.h>
#include <evm/hex.h>
#include <evm/json_rpc_client.h>
#include <evm/private_key.h>

using namespace norvane;
using namespace Qt::StringLiterals;
using norvane::test::DevnetProcess;

namespace {

const QStringList lookup{u"eth_call"_s};
// The order matters, as the cases compare it call by call and pick exchanges by position: within
// this group the price is at 0, the estimate at 1, the nonce at 2 and the send at 3.
const QStringList sendWithDoubledGas{u"eth_gasPrice"_s, u"eth_estimateGas"_s,
                                     u"eth_getTransactionCount"_s, u"eth_sendRawTransaction"_s};
// Here the nonce is asked before the estimate, so the nonce is at 1 and the estimate at 2.
const QStringList sendWithPlainEstimate{u"eth_gasPrice"_s, u"eth_getTransactionCount"_s,
                                        u"eth_estimateGas"_s, u"eth_sendRawTransaction"_s};

QString newPrincipal() {
    return u"wallet-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The node answers in hex and the oracle in decimal text, so both sides are compared as decimal
// strings: 0x5208 becomes "21000".
QString decimal(const QJsonValue& quantity) {
    return evm::toDecimal(evm::parseQuantity(quantity.toString()));
}

// The expected gas limit where the client doubles the estimate: 0x5208 becomes "42000".
QString doubled(const QJsonValue& quantity) {
    return evm::toDecimal(evm::parseQuantity(quantity.toString()) * 2);
}

QString asset(const char* name) {
    return test::sourceDir() + u"/assets/contracts/" + QLatin1String(name);
}

// What ethers reads from the transactions, keys and texts (see the oracle's header).
QJsonObject oracle(const QJsonObject& request) {
    // The request goes in through standard input, and closing the write channel gives the script
    // its end of input. A script that hangs for 60 s or exits with an error ends the whole run,
    // since no case can be judged without its answer.
    QProcess node;
    node.start(u"node"_s, {test::sourceDir() + u"/tests/oracles/wallet_oracle.mjs"});
    node.write(QJsonDocument(request).toJson(QJsonDocument::Compact));
    node.closeWriteChannel();
    if (!node.waitForFinished(60000) || node.exitCode() != 0) {
        qFatal("the wallet oracle failed: %s", node.readAllStandardError().constData());
    }
    return QJsonDocument::fromJson(node.readAllStandardOutput()).object();
}

// The signed transactions of these eth_sendRawTransaction exchanges, as ethers reads them.
QJsonArray decodeTransactions(const QList<RpcRecorder::Exchange>& sends) {
    // The first parameter of a send is the signed transaction in hex. The order is kept, so result
    // 0 belongs to the first exchange passed in.
    QJsonArray raws;
    for (const RpcRecorder::Exchange& send : sends) {
        raws.append(send.params.at(0));
    }
    // The interface files let the oracle turn call data back into a function name and arguments.
    const QJsonArray abis{asset("norvane_wallet_factory.json"), asset("norvane_point.json"),
                          asset("norvane_data_integrity_registry.json")};
    return oracle(QJsonObject{{u"transactions"_s, raws}, {u"abis"_s, abis}})
        .value(u"transactions"_s)
        .toArray();
}

} // namespace

// Two paths lead to the same chain. The controllers under test go through _recorder, while the
// test's own reads and receipts use _chain directly and so never appear among the recorded
// methods. Cases clear the recorder just before the step they measure, and each principal is new,
// so wallets and balances do not carry over on the shared chain.
class WalletChainTest : public QObject {
    Q_OBJECT

private:
    DevnetProcess _devnet{{u"evm"_s, u"faults"_s}};
    QTemporaryDir _home;
    std::unique_ptr<RpcRecorder> _recorder;
    std::unique_ptr<evm::JsonRpcClient> _chain;
    QString _fundingKey;
    QString _funder;

    // Usable only after initTestCase, which creates the recorder and reads the funding key.
    ChainSettings settings() const {
        return ChainSettings{_recorder->url().toString(), ChainSettings::monadTestnetChainId,
                             appEnv().norvaneWalletFactory(), appEnv().norvanePoint(),
                             // All-lowercase addresses skip the checksum test.
                             appEnv().norvaneDataIntegrityRegistry().toLower(), _fundingKey};
    }

    // The settings are copied into the callable, so a case can alter its own ChainSettings first
    // without touching the others. No timings are passed, so the controller keeps its default
    // pauses, which the cases measure.
    static std::unique_ptr<WalletCubit> cubitFor(const QString& principal,
                                                 const ChainSettings& chain) {
        return std::make_unique<WalletCubit>(
            [principal] { return std::optional(InternetIdentityEntity{principal}); },
            [chain] { return chain; });
    }

    // The address is worked out by ethers from the private key, which checks the client's own
    // derivation against a second implementation.
    QString ownerAddress(const QString& principal) const {
        const QJsonObject answer =
            oracle({{u"keys"_s, QJsonArray{ownerKeyFromPrincipal(principal)}}});
        return answer.value(u"keys"_s).toArray().at(0).toString();
    }

    // Calls a view function straight on the chain and returns its decoded outputs; callers take
    // the first with at(0). qFatal stands in for QVERIFY, which cannot be used in a function with
    // a return value.
    QList<evm::AbiValue> read(const char* assetName, const QString& contractName,
                              const QString& address, const QString& function,
                              QList<evm::AbiValue> arguments) const {
        QFile file(asset(assetName));
        if (!file.open(QIODevice::ReadOnly)) {
            qFatal("missing interface file");
        }
        const evm::Contract contract(evm::ContractAbi::fromJson(file.readAll(), contractName),
                                     evm::Address::fromHex(address));
        return waitForTask(_chain->callFunction(contract, function, std::move(arguments)));
    }

    evm::Uint256 pointBalance(const QString& owner) const {
        return read("norvane_point.json", u"NorvanePoint"_s, appEnv().norvanePoint(),
                    u"balanceOf"_s, {evm::Address::fromHex(owner)})
            .at(0)
            .toUint();
    }

    // Blocks come every 2 s, so a hash returned by a send says only that the node took the
    // transaction. State that depends on it may be read after this wait.
    void waitForSuccess(const QString& transactionHash) const {
        const evm::TransactionReceipt receipt =
            waitForTask(_chain->waitForReceipt(evm::decodeHexData(transactionHash)));
        QVERIFY(receipt.succeeded);
    }

    // Legacy, chain id 10143 in v, value 0, signed by the funding account.
    void verifyFundingTransaction(const QJsonObject& transaction, const QString& to) const {
        QCOMPARE(transaction.value(u"type"_s).toInt(), 0);
        QCOMPARE(transaction.value(u"chainId"_s).toString(), u"10143"_s);
        // Under EIP-155 a legacy signature has v = 2 × chain id + 35 or + 36: 2 × 10143 + 35 =
        // 20321, or 20322 for the other parity.
        const QString v = transaction.value(u"v"_s).toString();
        QVERIFY2(v == u"20321"_s || v == u"20322"_s, qPrintable(v));
        QCOMPARE(transaction.value(u"from"_s).toString(), _funder);
        QCOMPARE(transaction.value(u"to"_s).toString(), to.toLower());
        QCOMPARE(transaction.value(u"value"_s).toString(), u"0"_s);
    }

private Q_SLOTS:
    void initTestCase() {
        norvane::test::useTemporaryHome(_home);
        // Blocks come on a clock, as on the real chain: a sent transaction is not mined at once.
        _devnet.setSetting(u"DEVNET_BLOCK_TIME_S"_s, u"2"_s);
        const QString failure = _devnet.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QString anvil = _devnet.url(u"evm"_s, u"EVM chain (anvil)"_s);
        QVERIFY(!anvil.isEmpty());
        _fundingKey = _devnet.clientSecrets().value(u"NORVANE_FUNDING_PK"_s);
        QVERIFY(!_fundingKey.isEmpty());
        _funder = evm::PrivateKey::fromHex(_fundingKey).address().toHex();
        // Both clients get the same endpoint, so a fault set there hits the test's direct reads as
        // well as the recorded calls.
        _recorder = std::make_unique<RpcRecorder>(QUrl(anvil));
        _chain = std::make_unique<evm::JsonRpcClient>(QUrl(anvil));
    }

    void cleanupTestCase() { QCoro::waitFor(ErrorLogger::readLogs()); }

    void connectionCreatesTheWalletOnceThenFindsIt() {
        const QString principal = newPrincipal();
        const QString owner = ownerAddress(principal);
        const auto cubit = cubitFor(principal, settings());
        // Connected before the call, so that the loading state is counted too.
        QSignalSpy published(cubit.get(), &WalletCubit::stateChanged);

        _recorder->clear();
        QCoro::waitFor(cubit->connectNorvaneWallet());
        QCOMPARE(cubit->state().status, RequestStatus::success);
        QCOMPARE(published.size(), 2); // loading, success
        // Six calls in all: the lookup at 0, gas price at 1, estimate at 2, nonce at 3, send at 4
        // and the second lookup at 5. The indexes below rely on this.
        QCOMPARE(_recorder->methods(), lookup + sendWithDoubledGas + lookup);

        // One creation, then the fixed pause, then one lookup.
        const QList<RpcRecorder::Exchange> calls = _recorder->exchanges();
        // Measured from the answer to the send until the next question. It has to be at least 5 s;
        // the upper bound leaves 3 s for a slow machine.
        const qint64 pause = calls[5].askedAtMs - calls[4].answeredAtMs;
        QVERIFY2(pause >= 5000 && pause < 8000, qPrintable(QString::number(pause)));

        const QJsonObject creation = decodeTransactions({calls[4]}).at(0).toObject();
        verifyFundingTransaction(creation, appEnv().norvaneWalletFactory());
        QCOMPARE(creation[u"function"_s].toString(), u"createWallet"_s);
        QCOMPARE(creation[u"args"_s].toArray(), (QJsonArray{owner, u"1"_s}));
        QCOMPARE(creation[u"gasPrice"_s].toString(), decimal(calls[1].result));
        QCOMPARE(creation[u"gasLimit"_s].toString(), doubled(calls[2].result));
        QCOMPARE(creation[u"nonce"_s].toString(), decimal(calls[3].result));
        // The estimate names sender, contract and data only.
        const QJsonObject estimate = calls[2].params.at(0).toObject();
        QCOMPARE(estimate[u"from"_s].toString(), _funder);
        QVERIFY(!estimate.contains(u"gasPrice"_s) && !estimate.contains(u"value"_s));

        const NorvaneWalletEntity created = *cubit->state().norvaneWalletEntity;
        QCOMPARE(created.privateKeyHex, ownerKeyFromPrincipal(principal));
        QCOMPARE(created.ownerAddress, owner);
        QCOMPARE(created.creationTxHash.value_or(QString()), calls[4].result.toString());
        // The factory works out the address from the owner and the same number 1 that the creation
        // passed, so the expected value does not come from the controller.
        const QString expectedWallet =
            read("norvane_wallet_factory.json", u"NorvaneWalletFactory"_s,
                 appEnv().norvaneWalletFactory(), u"computeWalletAddress"_s,
                 {evm::Address::fromHex(owner), evm::AbiValue(1)})
                .at(0)
                .toAddress()
                .toHex();
        QCOMPARE(created.walletAddress, expectedWallet);

        // Again: the held service is reused, nothing is sent, no creation hash.
        const auto service = cubit->state().norvaneWalletService;
        _recorder->clear();
        QCoro::waitFor(cubit->connectNorvaneWallet());
        // A single lookup shows that the existing wallet was found; a second creation would add
        // the four calls of a send.
        QCOMPARE(_recorder->methods(), lookup);
        QCOMPARE(cubit->state().status, RequestStatus::success);
        QCOMPARE(cubit->state().norvaneWalletService, service);
        QCOMPARE(cubit->state().norvaneWalletEntity,
                 std::optional(NorvaneWalletEntity{created.privateKeyHex, expectedWallet, owner,
                                                   std::nullopt}));

        // With a second wallet listed, a new connection still takes the first.
        FundingAccount funding(_chain.get(), _fundingKey, ChainSettings::monadTestnetChainId);
        QFile factoryFile(asset("norvane_wallet_factory.json"));
        QVERIFY(factoryFile.open(QIODevice::ReadOnly));
        const evm::Contract factory(evm::ContractAbi::fromJson(factoryFile.readAll()),
                                    evm::Address::fromHex(appEnv().norvaneWalletFactory()));
        // Sent over _chain, so it stays out of the recording. It must be mined before the list is
        // read, or the factory would still show one wallet.
        waitForSuccess(waitForTask(funding.sendWithDoubledGasLimit(
            factory.address(),
            factory.encodeCall(u"createWallet", {evm::Address::fromHex(owner), 2}))));
        // Makes sure that there really are two wallets to choose from; with only one, the check on
        // the new controller below would pass whatever it picked.
        QCOMPARE(read("norvane_wallet_factory.json", u"NorvaneWalletFactory"_s,
                      appEnv().norvaneWalletFactory(), u"getUserWallets"_s,
                      {evm::Address::fromHex(owner)})
                     .at(0)
                     .toAddressList()
                     .size(),
                 2);
        // A new controller is needed because the first one already holds its service and wallet.
        const auto another = cubitFor(principal, settings());
        _recorder->clear();
        QCoro::waitFor(another->connectNorvaneWallet());
        QCOMPARE(_recorder->methods(), lookup);
        QCOMPARE(another->state().norvaneWalletEntity->walletAddress, expectedWallet);
    }

    void recordingStoresTheTextThenMintsTheTruncatedEarning_data() {
        QTest::addColumn<double>("earning");
        // The expected amount in the token's smallest units, 10^18 to a point: 1.25 becomes
        // 1250000000000000000. All three earnings are exact in binary, so no rounding enters the
        // comparison. A zero earning still sends a mint, of 0 units.
        QTest::addColumn<QString>("units");
        QTest::newRow("0.5") << 0.5 << u"500000000000000000"_s;
        QTest::newRow("1.25") << 1.25 << u"1250000000000000000"_s;
        QTest::newRow("0") << 0.0 << u"0"_s;
    }

    void recordingStoresTheTextThenMintsTheTruncatedEarning() {
        QFETCH(double, earning);
        QFETCH(QString, units);
        const QString principal = newPrincipal();
        const QString owner = ownerAddress(principal);
        // The accented letters and the tick take several bytes in UTF-8, so a wrong encoding on
        // the way to the contract would change both the stored text and its hash.
        const QString text = u"{\"posts\":[\"ünïcödé ✓\"],\"run\":\""_s + principal + u"\"}";
        const auto cubit = cubitFor(principal, settings());
        const evm::Uint256 before = pointBalance(owner);

        _recorder->clear();
        QCoro::waitFor(cubit->storeStringHash(text, earning));
        // Eight calls: the recording at 0 to 3 with its send at 3, then the mint at 4 to 7 with
        // its estimate at 5 and its send at 7.
        QCOMPARE(_recorder->methods(), sendWithPlainEstimate + sendWithDoubledGas);
        // Recording leaves the connection's status alone: this controller never connected, so it
        // is still in its initial state.
        QCOMPARE(cubit->state().status, RequestStatus::initial);
        const QList<RpcRecorder::Exchange> calls = _recorder->exchanges();
        const qint64 pause = calls[4].askedAtMs - calls[3].answeredAtMs;
        QVERIFY2(pause >= 5000 && pause < 8000, qPrintable(QString::number(pause)));

        const QJsonArray sent = decodeTransactions({calls[3], calls[7]});
        const QJsonObject record = sent[0].toObject();
        verifyFundingTransaction(record, appEnv().norvaneDataIntegrityRegistry());
        QCOMPARE(record[u"function"_s].toString(), u"storeStringHash"_s);
        QCOMPARE(record[u"args"_s].toArray(), (QJsonArray{text, u"TWITTER_SCRAPE_RESULT"_s}));
        // The recording uses the estimate as it is, while the mint below doubles its own; the two
        // send paths must not be mixed up.
        QCOMPARE(record[u"gasLimit"_s].toString(), decimal(calls[2].result));
        QCOMPARE(record[u"nonce"_s].toString(), decimal(calls[1].result));
        // The registry's estimate carries the gas price.
        QCOMPARE(calls[2].params.at(0).toObject()[u"gasPrice"_s], calls[0].result);

        const QJsonObject mint = sent[1].toObject();
        verifyFundingTransaction(mint, appEnv().norvanePoint());
        QCOMPARE(mint[u"function"_s].toString(), u"mint"_s);
        QCOMPARE(mint[u"args"_s].toArray(), (QJsonArray{owner, units}));
        QCOMPARE(mint[u"gasLimit"_s].toString(), doubled(calls[5].result));
        QVERIFY(!calls[5].params.at(0).toObject().contains(u"gasPrice"_s));

        // Both must be mined before the balance and the registry are read; the controller itself
        // had no receipt request in its eight calls.
        waitForSuccess(calls[3].result.toString());
        waitForSuccess(calls[7].result.toString());
        QCOMPARE(evm::toDecimal(pointBalance(owner) - before), units);
        // Hashing the text with ethers ties the registry's entry to the exact text. A count of 1
        // rules out a second recording of it.
        const QString hash =
            oracle({{u"texts"_s, QJsonArray{text}}}).value(u"hashes"_s).toArray().at(0).toString();
        QCOMPARE(read("norvane_data_integrity_registry.json", u"NorvaneDataIntegrityRegistry"_s,
                      appEnv().norvaneDataIntegrityRegistry(), u"timesStored"_s,
                      {evm::decodeHexData(hash)})
                     .at(0)
                     .toUint(),
                 evm::Uint256(1));
    }

    void overlappingRecordingsBothLand() {
        const QString principal = newPrincipal();
        const QString owner = ownerAddress(principal);
        const auto cubit = cubitFor(principal, settings());
        const QString first = u"first result "_s + principal;
        const QString second = u"second result "_s + principal;

        _recorder->clear();
        // A QCoro task starts running when it is called, so both recordings are under way before
        // the first wait.
        QCoro::Task<void> one = cubit->storeStringHash(first, 1.0);
        QCoro::Task<void> two = cubit->storeStringHash(second, 2.5);
        QCoro::waitFor(std::move(one));
        QCoro::waitFor(std::move(two));

        const QList<RpcRecorder::Exchange> sends = _recorder->of(u"eth_sendRawTransaction"_s);
        // Two recordings and two mints, all from the one funding account.
        QCOMPARE(sends.size(), 4);
        QSet<QString> nonces;
        for (const RpcRecorder::Exchange& send : sends) {
            QVERIFY(!send.failed);
            waitForSuccess(send.result.toString());
        }
        for (const QJsonValue sent : decodeTransactions(sends)) {
            nonces.insert(sent.toObject().value(u"nonce"_s).toString());
        }
        // Four different nonces: two transactions from one account with the same nonce could not
        // both be mined, so overlapping sends must not take the same one.
        QCOMPARE(nonces.size(), 4);
        // 1.0 + 2.5 = 3.5 points. The owner is new, so the whole balance comes from these two
        // mints.
        QCOMPARE(evm::toDecimal(pointBalance(owner)), u"3500000000000000000"_s);
        for (const QString& text : {first, second}) {
            QVERIFY(read("norvane_data_integrity_registry.json", u"NorvaneDataIntegrityRegistry"_s,
                         appEnv().norvaneDataIntegrityRegistry(), u"isStored"_s, {text})
                        .at(0)
                        .toBool());
        }
    }

    void failedRecordingSendsNoMint() {
        // The points contract has no storeStringHash: the node refuses the estimate.
        ChainSettings chain = settings();
        chain.norvaneDataIntegrityRegistry = chain.norvanePoint;
        const auto cubit = cubitFor(newPrincipal(), chain);
        // The error log grows over the whole run, so each case counts from where it stood at the
        // start.
        const qsizetype logged = test::loggedErrors().size();

        _recorder->clear();
        QElapsedTimer clock;
        clock.start();
        QCoro::waitFor(cubit->storeStringHash(u"never recorded"_s, 1.0));
        // Below the 5 s pause that comes between a recording and its mint, so the failure must
        // have ended the work before that pause.
        QVERIFY(clock.elapsed() < 4000); // no pause
        // Price, nonce and estimate only: the refused estimate is the last call, and nothing was
        // signed and sent.
        QCOMPARE(_recorder->methods(), sendWithPlainEstimate.first(3));
        QVERIFY(_recorder->exchanges().last().failed);
        const QStringList errors = test::loggedErrors();
        QCOMPARE(errors.size(), logged + 1);
        QVERIFY2(errors.last().startsWith(u"Failed on Storing/Minting "_s),
                 qPrintable(errors.last()));
    }

    // A chain that refuses the recording: one error logged, nothing minted, and the next
    // recording of the same controller lands.
    void refusedRecordingMintsNothing_data() {
        // Each row names a fault for the devnet to set. They may strike at different calls, so the
        // case checks the outcome and not the list of methods.
        QTest::addColumn<QString>("fault");
        QTest::newRow("RPC down") << u"down"_s;
        QTest::newRow("revert") << u"revert"_s;
        QTest::newRow("nonce too low") << u"nonce_too_low"_s;
        QTest::newRow("underpriced") << u"underpriced"_s;
    }
    void refusedRecordingMintsNothing() {
        QFETCH(QString, fault);
        const QString principal = newPrincipal();
        const QString owner = ownerAddress(principal);
        const auto cubit = cubitFor(principal, settings());
        const qsizetype logged = test::loggedErrors().size();

        // With a null count the fault lasts until the clear, so it cannot run out between two
        // calls of the recording.
        _devnet.fault(u"evm"_s, {{u"action"_s, fault}, {u"count"_s, QJsonValue::Null}});
        _recorder->clear();
        QCoro::waitFor(cubit->storeStringHash(u"refused "_s + principal, 1.0));
        // Has to come before the balance is read, because that read goes to the same endpoint and
        // would meet the fault too.
        _devnet.fault(u"evm"_s, {{u"action"_s, u"clear"_s}});
        const QStringList errors = test::loggedErrors();
        QCOMPARE(errors.size(), logged + 1);
        QVERIFY2(errors.last().startsWith(u"Failed on Storing/Minting "_s),
                 qPrintable(errors.last()));
        // The list may be empty, when the fault stops the recording before its send. If a send was
        // made, it must have been refused.
        for (const RpcRecorder::Exchange& send : _recorder->of(u"eth_sendRawTransaction"_s)) {
            QVERIFY(send.failed);
        }
        QCOMPARE(pointBalance(owner), evm::Uint256(0));

        _recorder->clear();
        // The same controller goes on after the failure, which shows that the refused recording
        // left nothing behind, such as a used-up nonce, to block the next one.
        QCoro::waitFor(cubit->storeStringHash(u"accepted "_s + principal, 1.0));
        const QList<RpcRecorder::Exchange> sends = _recorder->of(u"eth_sendRawTransaction"_s);
        QCOMPARE(sends.size(), 2);
        for (const RpcRecorder::Exchange& send : sends) {
            QVERIFY(!send.failed);
            waitForSuccess(send.result.toString());
        }
        QCOMPARE(evm::toDecimal(pointBalance(owner)), u"1000000000000000000"_s);
        // Still only the one error from the refused recording; the accepted one adds none.
        QCOMPARE(test::loggedErrors().size(), logged + 1);
    }

    // A separate process makes a wallet, records a result and fails twice; nothing it prints
    // or logs holds any part of the funding key.
    void fundingKeyNeverReachesOutputOrLogs() {
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Takes the settings of this run out of the probe's environment, a funding key among them
        // if one is set. XDG variables go as well, since they would override the folders that
        // follow from HOME. The removal comes first, so the variables set below stay.
        for (const QString& name : env.keys()) {
            if (name.startsWith(u"NORVANE_"_s) || name.startsWith(u"XDG_"_s)) {
                env.remove(name);
            }
        }
        env.insert(u"HOME"_s, home.path());
        env.insert(u"NORVANE_POSTGRES_PASSWORD"_s, u"not-the-password"_s);
        env.insert(u"WALLET_PROBE_FUNDING_KEY"_s, _fundingKey);
        QProcess probe;
        probe.setProcessEnvironment(env);
        // Both output streams arrive in one, so the search below covers standard error too.
        probe.setProcessChannelMode(QProcess::MergedChannels);
        probe.start(qEnvironmentVariable("WALLET_RECORDING_PROBE"),
                    {_devnet.url(u"evm"_s, u"EVM chain (anvil)"_s), appEnv().norvaneWalletFactory(),
                     appEnv().norvanePoint(), appEnv().norvaneDataIntegrityRegistry(),
                     newPrincipal()});
        QVERIFY(probe.waitForFinished(120000));
        const QString output = QString::fromUtf8(probe.readAll());
        QVERIFY2(probe.exitCode() == 0, qPrintable(output));

        // The error log's file and the journal its newest records are in.
        QString logged;
        // Either file may be missing and is then skipped; the checks below make sure that
        // something was read.
        for (const QString& name : {u"error_logs.json"_s, u".error_logs.journal"_s}) {
            QFile errorLog(home.path() + u"/Documents/" + name);
            if (errorLog.open(QIODevice::ReadOnly)) {
                logged += QString::fromUtf8(errorLog.readAll());
            }
        }
        // The two expected failures must be in the log. Without this an empty or misplaced log
        // would pass the search for the key.
        QVERIFY(logged.contains(u"Failed to Connecting Norvane Wallet "_s));
        QVERIFY(logged.contains(u"Failed on Storing/Minting "_s));
        // The same guard for the console: the hashes show that the output was captured, but only
        // where console logging is on.
        if (Log::consoleEnabled()) {
            QVERIFY(output.contains(u"STORED HASH TXN ID: 0x"_s));
            QVERIFY(output.contains(u"MINT HASH TXN ID: 0x"_s));
        }

        const QString everything = output + logged;
        // Every run of 12 characters of the key is searched for, so a shortened or cut key is
        // found as well as a whole one. A key of 66 characters gives 66 − 12 + 1 = 55 overlapping
        // pieces. Case is ignored because hex may be printed either way.
        constexpr int window = 12;
        for (int at = 0; at + window <= _fundingKey.size(); ++at) {
            const QString piece = _fundingKey.mid(at, window);
            QVERIFY2(!everything.contains(piece, Qt::CaseInsensitive), qPrintable(piece));
        }
    }
};

QTEST_GUILESS_MAIN(WalletChainTest)
#include "wallet_chain_test.moc"
