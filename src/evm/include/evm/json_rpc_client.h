#pragma once

#include "evm/abi_value.h"
#include "evm/address.h"
#include "evm/call_request.h"
#include "evm/contract.h"
#include "evm/transaction_receipt.h"
#include "evm/uint256.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

namespace evm {

// An Ethereum JSON-RPC 2.0 client over HTTP. Every call is a coroutine that suspends while
// the request is in flight, so the calling thread's event loop keeps running. Failures
// surface as exceptions when the task is awaited:
//  - RpcError for an error answer of the node (code, message and data kept),
//  - Error(Transport) when the HTTP exchange fails or answers with a non-2xx status,
//  - Error(MalformedAnswer) when the answer or its result does not have the expected form,
//  - Error(Timeout) when waitForReceipt() runs out of time.
// Quantities travel as hexadecimal text and are read into Uint256 without floating point.
// The client must outlive the tasks it hands out: destroying it abandons the requests in
// flight, and their tasks never finish.
class JsonRpcClient : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultTransferTimeout{30'000};

    // Uses a network access manager of its own.
    explicit JsonRpcClient(QUrl endpoint, QObject* parent = nullptr);
    // Uses a shared network access manager, which must outlive the client.
    JsonRpcClient(QUrl endpoint, QNetworkAccessManager* network, QObject* parent = nullptr);
    ~JsonRpcClient() override;

    const QUrl& endpoint() const noexcept { return m_endpoint; }
    // How long a request may stall before it fails with Error(Transport).
    void setTransferTimeout(std::chrono::milliseconds timeout) { m_transferTimeout = timeout; }

    // One raw JSON-RPC call; gives its "result".
    QCoro::Task<QJsonValue> request(QString method, QJsonArray params = {});

    QCoro::Task<quint64> chainId();
    QCoro::Task<Uint256> blockNumber();
    QCoro::Task<Uint256> getBalance(Address account, QString block = QStringLiteral("latest"));
    // The account's nonce; "pending" counts transactions still in the pool.
    QCoro::Task<Uint256> getTransactionCount(Address account,
                                             QString block = QStringLiteral("pending"));
    QCoro::Task<QByteArray> getCode(Address account, QString block = QStringLiteral("latest"));
    QCoro::Task<Uint256> gasPrice();
    QCoro::Task<Uint256> estimateGas(CallRequest request);
    // eth_call: the raw return data.
    QCoro::Task<QByteArray> call(CallRequest request, QString block = QStringLiteral("latest"));
    // eth_call of a contract function: encodes the arguments (failing before any request when
    // they do not fit the interface) and decodes the return data.
    QCoro::Task<QList<AbiValue>> callFunction(Contract contract, QString function,
                                              QList<AbiValue> arguments,
                                              QString block = QStringLiteral("latest"));
    // Gives the transaction hash (32 bytes) the node reports.
    QCoro::Task<QByteArray> sendRawTransaction(QByteArray signedTransaction);
    // Nothing while the transaction is not yet in a block.
    QCoro::Task<std::optional<TransactionReceipt>> getTransactionReceipt(QByteArray hash);
    // Polls for the receipt every pollInterval until it exists or timeout has passed.
    QCoro::Task<TransactionReceipt>
    waitForReceipt(QByteArray hash,
                   std::chrono::milliseconds pollInterval = std::chrono::milliseconds(500),
                   std::chrono::milliseconds timeout = std::chrono::seconds(120));

private:
    QString endpointForMessages() const;

    QUrl m_endpoint;
    QNetworkAccessManager* m_network;
    std::chrono::milliseconds m_transferTimeout = defaultTransferTimeout;
    qint64 m_nextId = 0;
};

} // namespace evm
