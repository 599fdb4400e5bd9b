// JSON-RPC answers and the client's requests, errors and receipt polling, against an
// in-process HTTP stub.
#include "evm_wait.h"
#include "stub_http_server.h"

#include <evm/abi_codec.h>
#include <evm/error.h>
#include <evm/hex.h>
#include <evm/json_rpc_answer.h>
#include <evm/json_rpc_client.h>
#include <evm/rpc_error.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <QCoro/QCoroTask>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using evm::Address;
using evm::Error;
using evm::JsonRpcClient;
using evm::RpcError;
using evm::Uint256;

namespace {

template <typename E = Error, typename T> E expectError(QCoro::Task<T> task) {
    try {
        waitForTask(std::move(task));
    } catch (const E& error) {
        return error;
    }
    qFatal("expected an evm::Error");
}

template <typename F> Error expectErrorNow(F&& f) {
    try {
        f();
    } catch (const Error& error) {
        return error;
    }
    qFatal("expected an evm::Error");
}

// Each test uses a fresh client, whose requests have the ids 1, 2, 3, ...
QByteArray resultFor(int id, const QByteArray& json) {
    return R"({"jsonrpc":"2.0","id":)" + QByteArray::number(id) + R"(,"result":)" + json + "}";
}

QJsonObject requestBody(const StubHttpServer& server, qsizetype index) {
    return QJsonDocument::fromJson(server.requests().at(index)).object();
}

const Address account = Address::fromHex(u"0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed");
const QByteArray hash32 = QByteArray(32, '\x11');

QByteArray receiptJson(const QByteArray& status) {
    return R"({"transactionHash":"0x)" + hash32.toHex() + R"(","blockHash":"0x)" +
           QByteArray(32, '\x22').toHex() +
           R"(","blockNumber":"0x3","from":"0x5aaeb6053f3e94c9b9a09f33669435e7ef1beaed",)"
           R"("to":null,"contractAddress":"0xfb6916095ca1df60bb79ce92ce3ea74c37c5d359",)"
           R"("gasUsed":"0x5208","effectiveGasPrice":"0x3b9aca00","status":")" +
           status + R"(","logs":[{}]})";
}

} // namespace

class EvmJsonRpcClientTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void answers_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind"); // -1: a result
        QTest::addColumn<QString>("text");
        const int rpc = int(Error::Kind::Rpc);
        const int malformed = int(Error::Kind::MalformedAnswer);
        QTest::newRow("result") << QByteArray(R"({"jsonrpc":"2.0","id":7,"result":"0x1"})") << -1
                                << u"0x1"_s;
        QTest::newRow("null result")
            << QByteArray(R"({"jsonrpc":"2.0","id":7,"result":null})") << -1 << QString();
        QTest::newRow("error")
            << QByteArray(
                   R"({"jsonrpc":"2.0","id":7,"error":{"code":-32000,"message":"nonce too low"}})")
            << rpc << u"eth_test: JSON-RPC error -32000: nonce too low"_s;
        QTest::newRow("error with data")
            << QByteArray(
                   R"({"jsonrpc":"2.0","id":7,"error":{"code":3,"message":"execution reverted","data":"0x08c379a0"}})")
            << rpc << u"eth_test: JSON-RPC error 3: execution reverted (data: 0x08c379a0)"_s;
        QTest::newRow("error with null id")
            << QByteArray(
                   R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})")
            << rpc << u"eth_test: JSON-RPC error -32700: Parse error"_s;
        QTest::newRow("other id") << QByteArray(R"({"jsonrpc":"2.0","id":8,"result":"0x1"})")
                                  << malformed << u"\"id\" does not match"_s;
        QTest::newRow("id as text") << QByteArray(R"({"jsonrpc":"2.0","id":"7","result":"0x1"})")
                                    << malformed << u"\"id\" does not match"_s;
        QTest::newRow("not JSON") << QByteArray("<html>502</html>") << malformed << u"not JSON"_s;
        QTest::newRow("batch") << QByteArray(R"([{"jsonrpc":"2.0","id":7,"result":"0x1"}])")
                               << malformed << u"not a JSON object"_s;
        QTest::newRow("no version")
            << QByteArray(R"({"id":7,"result":"0x1"})") << malformed << u"\"jsonrpc\""_s;
        QTest::newRow("neither") << QByteArray(R"({"jsonrpc":"2.0","id":7})") << malformed
                                 << u"neither"_s;
        QTest::newRow("both")
            << QByteArray(R"({"jsonrpc":"2.0","id":7,"result":1,"error":{"code":1,"message":"x"}})")
            << malformed << u"both"_s;
        QTest::newRow("fractional code")
            << QByteArray(R"({"jsonrpc":"2.0","id":7,"error":{"code":1.5,"message":"x"}})")
            << malformed << u"integer \"code\""_s;
        QTest::newRow("error not an object")
            << QByteArray(R"({"jsonrpc":"2.0","id":7,"error":"boom"})") << malformed
            << u"integer \"code\""_s;
    }

    void answers() {
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QFETCH(QString, text);
        if (kind < 0) {
            QCOMPARE(evm::parseJsonRpcAnswer(body, 7, u"eth_test").toString(), text);
            return;
        }
        const Error error = expectErrorNow([&] { evm::parseJsonRpcAnswer(body, 7, u"eth_test"); });
        QCOMPARE(int(error.kind()), kind);
        QVERIFY2(error.message().contains(text), qPrintable(error.message()));
        if (error.kind() == Error::Kind::Rpc) {
            try {
                evm::parseJsonRpcAnswer(body, 7, u"eth_test");
            } catch (const RpcError& rpcError) {
                QVERIFY(rpcError.code() != 0);
                QVERIFY(!rpcError.rpcMessage().isEmpty());
                QCOMPARE(rpcError.method(), u"eth_test"_s);
            }
        }
    }

    void requestsCarryHexQuantities() {
        StubHttpServer server;
        JsonRpcClient client(server.url());
        server.enqueueJson(resultFor(1, R"("0x279f")"));
        server.enqueueJson(resultFor(2, R"("0x5")"));
        server.enqueueJson(resultFor(3, R"("0x20000000000001")"));
        server.enqueueJson(resultFor(4, R"("0x5208")"));

        QCOMPARE(waitForTask(client.chainId()), quint64(10143));
        QCOMPARE(waitForTask(client.getTransactionCount(account)), Uint256(5));
        QCOMPARE(evm::toDecimal(waitForTask(client.gasPrice())), u"9007199254740993"_s);
        evm::CallRequest estimate;
        estimate.from = account;
        estimate.to = Address();
        estimate.data = QByteArray::fromHex("c0ffee");
        QCOMPARE(waitForTask(client.estimateGas(estimate)), Uint256(21000));

        QCOMPARE(server.requests().size(), 4);
        const QJsonObject nonce = requestBody(server, 1);
        QCOMPARE(nonce[u"jsonrpc"].toString(), u"2.0"_s);
        QCOMPARE(nonce[u"method"].toString(), u"eth_getTransactionCount"_s);
        QCOMPARE(nonce[u"params"].toArray(),
                 (QJsonArray{u"0x5aaeb6053f3e94c9b9a09f33669435e7ef1beaed"_s, u"pending"_s}));
        const QJsonObject gas = requestBody(server, 3);
        QCOMPARE(gas[u"method"].toString(), u"eth_estimateGas"_s);
        QCOMPARE(gas[u"params"][0].toObject(),
                 (QJsonObject{{u"from"_s, account.toHex()},
                              {u"to"_s, u"0x0000000000000000000000000000000000000000"_s},
                              {u"data"_s, u"0xc0ffee"_s}}));
        QCOMPARE(gas[u"id"].toInt(), 4);
    }

    void resultsOfTheWrongForm() {
        StubHttpServer server;
        JsonRpcClient client(server.url());
        server.enqueueJson(resultFor(1, "1e18"));
        server.enqueueJson(resultFor(2, R"("0x123")"));
        server.enqueueJson(resultFor(3, R"("0x)" + QByteArray(31, '\x11').toHex() + R"(")"));
        server.enqueueJson(resultFor(4, R"("0x1")"));
        server.enqueueJson(resultFor(5, receiptJson("0x2")));

        Error error = expectError(client.gasPrice());
        QCOMPARE(error.kind(), Error::Kind::MalformedAnswer);
        QVERIFY2(error.message().startsWith(u"eth_gasPrice: malformed result"_s),
                 qPrintable(error.message()));
        QCOMPARE(expectError(client.call({})).kind(), Error::Kind::MalformedAnswer);
        QCOMPARE(expectError(client.sendRawTransaction("\x01")).kind(),
                 Error::Kind::MalformedAnswer);
        QCOMPARE(expectError(client.getTransactionReceipt(hash32)).kind(),
                 Error::Kind::MalformedAnswer);
        error = expectError(client.getTransactionReceipt(hash32));
        QVERIFY2(error.message().contains(u"\"status\" is neither"_s), qPrintable(error.message()));
    }

    void transportErrors() {
        StubHttpServer server;
        // The path and query of a hosted endpoint hold its access token.
        JsonRpcClient client(server.url(u"/v3/SECRET-TOKEN?key=SECRET-KEY"_s));
        server.enqueue({500, "upstream failure", false});
        server.enqueue(
            {400, R"({"jsonrpc":"2.0","id":2,"error":{"code":-32602,"message":"invalid params"}})",
             false});
        server.enqueue({200, "<html>maintenance</html>", false});

        Error error = expectError(client.blockNumber());
        QCOMPARE(error.kind(), Error::Kind::Transport);
        QVERIFY2(
            error.message().contains(u"eth_blockNumber: HTTP request to http://127.0.0.1:"_s) &&
                error.message().contains(u"HTTP status 500"_s),
            qPrintable(error.message()));
        QVERIFY(!error.message().contains(u"SECRET"_s));

        const RpcError rpcError = expectError<RpcError>(client.blockNumber());
        QCOMPARE(rpcError.code(), -32602);
        QCOMPARE(rpcError.rpcMessage(), u"invalid params"_s);

        error = expectError(client.blockNumber());
        QCOMPARE(error.kind(), Error::Kind::MalformedAnswer);
        QVERIFY(error.message().contains(u"not JSON"_s));
    }

    void connectionRefusedAndStall() {
        QUrl closedPort;
        {
            StubHttpServer gone;
            closedPort = gone.url(u"/secret-path"_s);
        }
        JsonRpcClient refused(closedPort);
        const Error error = expectError(refused.chainId());
        QCOMPARE(error.kind(), Error::Kind::Transport);
        QVERIFY(!error.message().contains(u"secret"_s));

        StubHttpServer server;
        server.enqueue({200, {}, true});
        JsonRpcClient slow(server.url());
        slow.setTransferTimeout(200ms);
        QCOMPARE(expectError(slow.chainId()).kind(), Error::Kind::Transport);
    }

    void invalidInputFailsBeforeAnyRequest() {
        StubHttpServer server;
        JsonRpcClient client(server.url());
        const evm::ContractAbi abi = evm::ContractAbi::fromJson(R"([{"type":"function",
            "name":"mint","inputs":[{"name":"to","type":"address"},{"name":"amount","type":"uint256"}],
            "outputs":[],"stateMutability":"nonpayable"}])",
                                                                u"NorvanePoint"_s);
        const evm::Contract contract(abi, account);
        QCOMPARE(expectError(client.callFunction(contract, u"mint"_s, {account})).kind(),
                 Error::Kind::Abi);
        QCOMPARE(expectError(client.callFunction(contract, u"burn"_s, {})).kind(),
                 Error::Kind::Abi);
        QCOMPARE(expectError(client.getTransactionReceipt("short")).kind(),
                 Error::Kind::InvalidArgument);
        QTest::qWait(50);
        QCOMPARE(server.requests().size(), 0);
    }

    void callFunctionDecodes() {
        StubHttpServer server;
        JsonRpcClient client(server.url());
        const evm::ContractAbi abi = evm::ContractAbi::fromJson(R"([{"type":"function",
            "name":"getUserWallets","inputs":[{"name":"owner","type":"address"}],
            "outputs":[{"name":"","type":"address[]"}],"stateMutability":"view"}])");
        const QList<Address> wallets = {
            Address::fromHex(u"0xfB6916095ca1df60bB79Ce92cE3Ea74c37c5d359"), account};
        const QByteArray returned = evm::encodeAbi({evm::AbiType::parse(u"address[]")},
                                                   {evm::AbiValue::addressList(wallets)});
        server.enqueueJson(resultFor(1, '"' + evm::toHex(returned).toLatin1() + '"'));
        const QList<evm::AbiValue> outputs = waitForTask(
            client.callFunction(evm::Contract(abi, account), u"getUserWallets"_s, {account}));
        QCOMPARE(outputs.first().toAddressList(), wallets);
        const QJsonObject request = requestBody(server, 0);
        QCOMPARE(request[u"method"].toString(), u"eth_call"_s);
        QCOMPARE(request[u"params"][1].toString(), u"latest"_s);
        QCOMPARE(request[u"params"][0][u"to"].toString(), account.toHex());
        QCOMPARE(request[u"params"][0][u"data"].toString(),
                 evm::toHex(abi.function(u"getUserWallets").encodeCall({account})));
    }

    void receiptPolling() {
        StubHttpServer server;
        JsonRpcClient client(server.url());
        server.enqueueJson(resultFor(1, "null"));
        server.enqueueJson(resultFor(2, "null"));
        server.enqueueJson(resultFor(3, receiptJson("0x1")));
        const evm::TransactionReceipt receipt =
            waitForTask(client.waitForReceipt(hash32, 10ms, 10s));
        QCOMPARE(server.requests().size(), 3);
        QCOMPARE(receipt.transactionHash, hash32);
        QCOMPARE(receipt.blockNumber, Uint256(3));
        QVERIFY(receipt.succeeded);
        QVERIFY(!receipt.to.has_value());
        QCOMPARE(receipt.contractAddress->toChecksumHex(),
                 u"0xfB6916095ca1df60bB79Ce92cE3Ea74c37c5d359"_s);
        QCOMPARE(receipt.gasUsed, Uint256(21000));
        QCOMPARE(receipt.logCount, 1);

        for (int id = 4; id < 40; ++id) {
            server.enqueueJson(resultFor(id, "null"));
        }
        const Error timeout = expectError(client.waitForReceipt(hash32, 20ms, 100ms));
        QCOMPARE(timeout.kind(), Error::Kind::Timeout);
        QVERIFY(timeout.message().startsWith(u"no receipt for transaction 0x1111"_s));
    }
};

QTEST_GUILESS_MAIN(EvmJsonRpcClientTest)
#include "evm_json_rpc_client_test.moc"
