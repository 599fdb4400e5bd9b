#include "feature/wallet/funding_account.h"

#include <evm/serial_queue.h>

#include <evm/call_request.h>
#include <evm/hex.h>
#include <evm/json_rpc_client.h>
#include <evm/legacy_transaction.h>
#include <evm/signed_transaction.h>

namespace norvane {

namespace {

// Nonces count the transactions still waiting in the node's pool.
const QString pendingBlock = QStringLiteral("pending");

} // namespace

FundingAccount::FundingAccount(evm::JsonRpcClient* client, const QString& fundingPk,
                               quint64 chainId)
    : _client(client)
    , _key(evm::PrivateKey::fromHex(fundingPk))
    , _address(_key.address())
    , _chainId(chainId) {}

evm::SerialQueue& FundingAccount::queue() {
    static evm::SerialQueue fundingQueue;
    return fundingQueue;
}

QCoro::Task<evm::Uint256> FundingAccount::nonceFor(const SendPlan& plan) {
    if (plan.nonce) {
        co_return *plan.nonce;
    }
    co_return co_await _client->getTransactionCount(_address, pendingBlock);
}

QCoro::Task<QString> FundingAccount::sendWithDoubledGasLimit(evm::Address to, QByteArray data,
                                                             SendPlan plan) {
    // Named before the wait: GCC 12 mishandles a temporary awaiter here and the turn
    // could end before the send.
    evm::SerialQueue::LockAwaiter waitForTurn = queue().lock();
    const evm::SerialQueue::Guard turn = co_await waitForTurn;
    const evm::Uint256 gasPrice = co_await _client->gasPrice();
    const evm::Uint256 gasLimit = co_await doubledGasLimit(_client, to, data, _address);
    const evm::Uint256 nonce = co_await nonceFor(plan);
    co_return co_await signAndSend(nonce, gasPrice, gasLimit, to, std::move(data), std::move(plan));
}

QCoro::Task<QString> FundingAccount::sendWithEstimatedGas(evm::Address to, QByteArray data,
                                                          SendPlan plan) {
    // Named before the wait: GCC 12 mishandles a temporary awaiter here and the turn
    // could end before the send.
    evm::SerialQueue::LockAwaiter waitForTurn = queue().lock();
    const evm::SerialQueue::Guard turn = co_await waitForTurn;
    const evm::Uint256 gasPrice = co_await _client->gasPrice();
    const evm::Uint256 nonce = co_await nonceFor(plan);
    evm::CallRequest estimate;
    estimate.from = _address;
    estimate.to = to;
    estimate.gasPrice = gasPrice;
    estimate.data = data;
    const evm::Uint256 gasLimit = co_await _client->estimateGas(std::move(estimate));
    co_return co_await signAndSend(nonce, gasPrice, gasLimit, to, std::move(data), std::move(plan));
}

QCoro::Task<QString> FundingAccount::signAndSend(evm::Uint256 nonce, evm::Uint256 gasPrice,
                                                 evm::Uint256 gasLimit, evm::Address to,
                                                 QByteArray data, SendPlan plan) {
    evm::LegacyTransaction transaction;
    transaction.nonce = nonce;
    transaction.gasPrice = gasPrice;
    transaction.gasLimit = gasLimit;
    transaction.to = to;
    transaction.value = 0;
    transaction.data = std::move(data);
    const evm::SignedTransaction signedTransaction = transaction.sign(_key, _chainId);
    if (plan.beforeSend) {
        co_await plan.beforeSend(evm::toHex(signedTransaction.hash()), evm::toUint64(nonce));
    }
    const QByteArray hash = co_await _client->sendRawTransaction(signedTransaction.raw());
    co_return evm::toHex(hash);
}

QCoro::Task<evm::Uint256> doubledGasLimit(evm::JsonRpcClient* client, evm::Address contract,
                                          QByteArray data, evm::Address sender) {
    evm::CallRequest estimate;
    estimate.from = sender;
    estimate.to = contract;
    estimate.data = std::move(data);
    const evm::Uint256 estimated = co_await client->estimateGas(std::move(estimate));
    // Twice an integer needs no rounding.
    co_return estimated * 2;
}

} // namespace norvane
