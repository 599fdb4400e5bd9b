// The EVM client against a real anvil node (chain id 10143): nonces, estimates, value
// transfers, a contract deployment and calls, JSON-RPC errors and serialised sends.
#include "anvil_node.h"
#include "evm_wait.h"

#include <evm/abi_codec.h>
#include <evm/contract.h>
#include <evm/error.h>
#include <evm/hex.h>
#include <evm/json_rpc_client.h>
#include <evm/keccak.h>
#include <evm/legacy_transaction.h>
#include <evm/private_key.h>
#include <evm/rpc_error.h>
#include <evm/serial_queue.h>
#include <evm/signed_transaction.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using evm::Address;
using evm::JsonRpcClient;
using evm::LegacyTransaction;
using evm::PrivateKey;
using evm::Uint256;

namespace {

constexpr quint64 chainId = 10143;

// anvil's default dev accounts 0 and 2.
const QString fundingKeyText =
    u"ac0974bec39a17e36ba4a6b4d238ff944bacb478cbed5efcae784d7bf4f2ff80"_s;
const QString otherKeyText = u"5de4111afa1a4b94908f83103eb1f1706367c2e68ca870fc3fb9a804cdab365a"_s;

template <typename E = evm::Error, typename T> E expectError(QCoro::Task<T> task) {
    try {
        waitForTask(std::move(task));
    } catch (const E& error) {
        return error;
    }
    qFatal("expected an error");
}

// Estimates, prices, numbers, signs and sends one transaction; gives the signed form.
QCoro::Task<evm::SignedTransaction> sendTransaction(JsonRpcClient* client, PrivateKey key,
                                                    std::optional<Address> to, Uint256 value,
                                                    QByteArray data, Uint256 gasMultiplier = 1) {
    const Address sender = key.address();
    evm::CallRequest estimate;
    estimate.from = sender;
    estimate.to = to;
    estimate.value = value;
    estimate.data = data;
    const Uint256 gas = co_await client->estimateGas(estimate);
    LegacyTransaction transaction;
    transaction.gasPrice = co_await client->gasPrice();
    transaction.gasLimit = gas * gasMultiplier;
    transaction.nonce = co_await client->getTransactionCount(sender);
    transaction.to = to;
    transaction.value = value;
    transaction.data = data;
    evm::SignedTransaction signedTransaction = transaction.sign(key, chainId);
    const QByteArray hash = co_await client->sendRawTransaction(signedTransaction.raw());
    if (hash != signedTransaction.hash()) {
        throw std::runtime_error("the node reports another transaction hash");
    }
    co_return signedTransaction;
}

// Holds the queue for the whole of one send, as a recording of the app would.
QCoro::Task<evm::SignedTransaction> sendInTurn(evm::SerialQueue* queue, JsonRpcClient* client,
                                               PrivateKey key, evm::Contract contract,
                                               QString text) {
    const evm::SerialQueue::Guard guard = co_await queue->lock();
    const QByteArray data =
        contract.encodeCall(u"storeStringHash", {text, u"TWITTER_SCRAPE_RESULT"_s});
    co_return co_await sendTransaction(client, std::move(key), contract.address(), 0, data);
}

} // namespace

class EvmAnvilTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        const QString failure = m_anvil.start(chainId);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        m_client = std::make_unique<JsonRpcClient>(m_anvil.url());
        compileProbe();
    }

    void cleanupTestCase() {
        m_client.reset();
        QVERIFY2(m_anvil.stop(), "anvil still listens after it was stopped");
    }

    void chainIdAndPendingNonce() {
        QCOMPARE(waitForTask(m_client->chainId()), chainId);
        const Address sender = m_funding.address();
        const Uint256 latest = waitForTask(m_client->getTransactionCount(sender, u"latest"_s));
        QCOMPARE(waitForTask(m_client->getTransactionCount(sender)), latest);

        // With mining paused, a sent transaction counts at "pending" only.
        waitForTask(m_client->request(u"evm_setAutomine"_s, {false}));
        const evm::SignedTransaction sent =
            waitForTask(sendTransaction(m_client.get(), m_funding, m_other.address(), 1, {}));
        QCOMPARE(sent.transaction().nonce, latest);
        QCOMPARE(waitForTask(m_client->getTransactionCount(sender, u"latest"_s)), latest);
        QCOMPARE(waitForTask(m_client->getTransactionCount(sender)), latest + 1);
        QVERIFY(!waitForTask(m_client->getTransactionReceipt(sent.hash())).has_value());
        waitForTask(m_client->request(u"evm_mine"_s));
        waitForTask(m_client->request(u"evm_setAutomine"_s, {true}));
        QCOMPARE(waitForTask(m_client->getTransactionCount(sender, u"latest"_s)), latest + 1);
        QVERIFY(waitForTask(m_client->waitForReceipt(sent.hash(), 50ms, 10s)).succeeded);
    }

    void valueTransfer() {
        const Address recipient = m_other.address();
        const Uint256 before = waitForTask(m_client->getBalance(recipient));
        const Uint256 value = evm::parseDecimal(u"1250000000000000000");

        evm::CallRequest estimate;
        estimate.from = m_funding.address();
        estimate.to = recipient;
        estimate.value = value;
        QCOMPARE(waitForTask(m_client->estimateGas(estimate)), Uint256(21000));
        QVERIFY(waitForTask(m_client->gasPrice()) > 0);

        const evm::SignedTransaction sent =
            waitForTask(sendTransaction(m_client.get(), m_funding, recipient, value, {}));
        const evm::TransactionReceipt receipt =
            waitForTask(m_client->waitForReceipt(sent.hash(), 50ms, 30s));
        QVERIFY(receipt.succeeded);
        QCOMPARE(receipt.from, m_funding.address());
        QCOMPARE(receipt.to, std::optional<Address>(recipient));
        QCOMPARE(receipt.gasUsed, Uint256(21000));
        QCOMPARE(waitForTask(m_client->getBalance(recipient)), before + value);
    }

    void deployAndCallAContract() {
        const evm::AbiFunction& constructor = *m_probeAbi.constructor();
        const QByteArray deployment = m_probeBytecode + constructor.encodeArguments({7});
        const evm::SignedTransaction deployed =
            waitForTask(sendTransaction(m_client.get(), m_funding, std::nullopt, 0, deployment));
        QVERIFY(!deployed.transaction().to.has_value());
        const evm::TransactionReceipt receipt =
            waitForTask(m_client->waitForReceipt(deployed.hash(), 50ms, 30s));
        QVERIFY(receipt.succeeded);
        QVERIFY(receipt.contractAddress.has_value());
        QVERIFY(!waitForTask(m_client->getCode(*receipt.contractAddress)).isEmpty());
        m_probe.emplace(m_probeAbi, *receipt.contractAddress);
        QCOMPARE(readOne(u"total"_s, {}).toUint(), Uint256(7));

        // A transaction with twice the estimate, then a read of an address[].
        const Address owner = m_other.address();
        const evm::SignedTransaction created =
            waitForTask(sendTransaction(m_client.get(), m_funding, m_probe->address(), 0,
                                        m_probe->encodeCall(u"createWallet", {owner, 2}), 2));
        QVERIFY(waitForTask(m_client->waitForReceipt(created.hash(), 50ms, 30s)).succeeded);
        QList<Address> expected;
        for (int index = 0; index < 2; ++index) {
            const QByteArray word = evm::keccak256(
                evm::encodeAbi({evm::AbiType::parse(u"address"), evm::AbiType::parse(u"uint256")},
                               {owner, index}));
            expected.append(Address::fromBytes(word.last(20)));
        }
        QCOMPARE(readOne(u"getUserWallets"_s, {owner}).toAddressList(), expected);
        QCOMPARE(readOne(u"getUserWallets"_s, {m_funding.address()}).toAddressList(),
                 QList<Address>());
        QCOMPARE(readOne(u"total"_s, {}).toUint(), Uint256(9));

        // Two strings, one of them long and not ASCII.
        const QString text = u"{\"posts\":[\"Grüße 世界 \U0001F600\"]} "_s.repeated(40);
        const evm::SignedTransaction storedText = waitForTask(sendTransaction(
            m_client.get(), m_funding, m_probe->address(), 0,
            m_probe->encodeCall(u"storeStringHash", {text, u"TWITTER_SCRAPE_RESULT"_s})));
        const evm::TransactionReceipt storedReceipt =
            waitForTask(m_client->waitForReceipt(storedText.hash(), 50ms, 30s));
        QVERIFY(storedReceipt.succeeded);
        QCOMPARE(storedReceipt.logCount, 1);
        QVERIFY(readOne(u"stored"_s, {evm::keccak256(text.toUtf8())}).toBool());
        QVERIFY(!readOne(u"stored"_s, {evm::keccak256("other")}).toBool());

        // Every type there and back through the contract's own ABI decoder and encoder.
        const QList<evm::AbiValue> values = {
            owner,
            std::numeric_limits<Uint256>::max(),
            text,
            evm::AbiValue::addressList({owner, m_funding.address(), Address()}),
            evm::AbiValue::boolean(true),
            evm::keccak256("bytes32")};
        QCOMPARE(waitForTask(m_client->callFunction(*m_probe, u"echo"_s, values)), values);
    }

    void rpcErrorsCarryCodeAndMessage() {
        QVERIFY2(m_probe.has_value(), "needs the deployed contract");
        evm::CallRequest failing;
        failing.from = m_funding.address();
        failing.to = m_probe->address();
        failing.data = m_probe->encodeCall(u"fail", {u"recording refused"_s});
        const evm::RpcError reverted = expectError<evm::RpcError>(m_client->estimateGas(failing));
        QVERIFY(reverted.code() != 0);
        QVERIFY2(reverted.rpcMessage().contains(u"recording refused"_s),
                 qPrintable(reverted.message()));
        QVERIFY2(reverted.message().startsWith(u"eth_estimateGas: JSON-RPC error "_s),
                 qPrintable(reverted.message()));

        const evm::RpcError unknown =
            expectError<evm::RpcError>(m_client->request(u"eth_noSuchMethod"_s));
        QCOMPARE(unknown.code(), -32601);

        // A nonce already used.
        LegacyTransaction stale;
        stale.nonce = 0;
        stale.gasPrice = waitForTask(m_client->gasPrice());
        stale.gasLimit = 21000;
        stale.to = m_other.address();
        const evm::RpcError used = expectError<evm::RpcError>(
            m_client->sendRawTransaction(stale.sign(m_funding, chainId).raw()));
        QVERIFY2(used.rpcMessage().contains(u"nonce"_s, Qt::CaseInsensitive),
                 qPrintable(used.message()));
    }

    void serialisedSendsBothLand() {
        QVERIFY2(m_probe.has_value(), "needs the deployed contract");
        // Without automatic mining the second send only sees the first one through the
        // pending count, so both land only if they do not overlap.
        waitForTask(m_client->request(u"evm_setAutomine"_s, {false}));
        evm::SerialQueue queue;
        const Uint256 firstNonce = waitForTask(m_client->getTransactionCount(m_funding.address()));
        QCoro::Task<evm::SignedTransaction> first =
            sendInTurn(&queue, m_client.get(), m_funding, *m_probe, u"first result"_s);
        QCoro::Task<evm::SignedTransaction> second =
            sendInTurn(&queue, m_client.get(), m_funding, *m_probe, u"second result"_s);
        QCOMPARE(queue.waiting(), 1);
        const evm::SignedTransaction a = waitForTask(std::move(first));
        const evm::SignedTransaction b = waitForTask(std::move(second));
        waitForTask(m_client->request(u"evm_mine"_s));
        waitForTask(m_client->request(u"evm_setAutomine"_s, {true}));

        QCOMPARE(a.transaction().nonce, firstNonce);
        QCOMPARE(b.transaction().nonce, firstNonce + 1);
        for (const evm::SignedTransaction& sent : {a, b}) {
            QVERIFY(waitForTask(m_client->waitForReceipt(sent.hash(), 50ms, 30s)).succeeded);
            QCOMPARE(sent.sender(), m_funding.address());
        }
        QVERIFY(readOne(u"stored"_s, {evm::keccak256("first result")}).toBool());
        QVERIFY(readOne(u"stored"_s, {evm::keccak256("second result")}).toBool());
    }

private:
    void compileProbe() {
        const QString solcjs =
            qEnvironmentVariable("NORVANE_SOURCE_DIR") + u"/devnet/node_modules/.bin/solcjs"_s;
        QVERIFY2(QFileInfo(solcjs).isExecutable(), "solcjs not found (run npm ci in devnet/)");
        QTemporaryDir output;
        QVERIFY(output.isValid());
        QProcess solc;
        solc.setWorkingDirectory(QFINDTESTDATA("fixtures"));
        solc.start(solcjs, {u"--bin"_s, u"--abi"_s, u"--optimize"_s, u"-o"_s, output.path(),
                            u"AbiProbe.sol"_s});
        QVERIFY(solc.waitForFinished(120'000));
        QVERIFY2(solc.exitCode() == 0, solc.readAllStandardError().constData());
        QFile abiFile(output.filePath(u"AbiProbe_sol_AbiProbe.abi"_s));
        QFile binFile(output.filePath(u"AbiProbe_sol_AbiProbe.bin"_s));
        QVERIFY(abiFile.open(QIODevice::ReadOnly) && binFile.open(QIODevice::ReadOnly));
        m_probeAbi = evm::ContractAbi::fromJson(abiFile.readAll(), u"AbiProbe"_s);
        m_probeBytecode = evm::decodeHex(QString::fromLatin1(binFile.readAll().trimmed()));
        QVERIFY(m_probeAbi.constructor().has_value());
        QVERIFY(!m_probeBytecode.isEmpty());
    }

    evm::AbiValue readOne(const QString& function, QList<evm::AbiValue> arguments) {
        const QList<evm::AbiValue> outputs =
            waitForTask(m_client->callFunction(*m_probe, function, std::move(arguments)));
        if (outputs.size() != 1) {
            throw std::runtime_error("expected one output");
        }
        return outputs.first();
    }

    AnvilNode m_anvil;
    std::unique_ptr<JsonRpcClient> m_client;
    const PrivateKey m_funding = PrivateKey::fromHex(fundingKeyText);
    const PrivateKey m_other = PrivateKey::fromHex(otherKeyText);
    evm::ContractAbi m_probeAbi;
    QByteArray m_probeBytecode;
    std::optional<evm::Contract> m_probe;
};

QTEST_GUILESS_MAIN(EvmAnvilTest)
#include "evm_anvil_test.moc"
