#pragma once

#include "core/async/task.h"

#include <evm/address.h>
#include <evm/private_key.h>
#include <evm/uint256.h>

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace evm {
class JsonRpcClient;
class SerialQueue;
} // namespace evm

namespace norvane {

// How one send is made when its transaction must be accounted for before it leaves.
struct SendPlan {
    // Signs with this nonce instead of the node's pending count: a transaction sent in place
    // of one that may still turn up, so that at most one of the two can be mined.
    std::optional<evm::Uint256> nonce{};
    // Given the signed transaction's hash and nonce; the transaction leaves only once it
    // returns, and not at all when it throws.
    std::function<QCoro::Task<void>(QString hash, quint64 nonce)> beforeSend{};
};

// The account that signs and pays for every transaction of the contract services.
//
// Each send reads the node's pending count as its nonce. Two sends of this process that
// overlapped would read the same count and one of them would be refused, so every send
// takes the process-wide funding queue from its first request to the node's acceptance:
// the funding account's transactions leave one after another.
class FundingAccount {
public:
    // The key text is a secret; an invalid one throws without quoting it.
    FundingAccount(evm::JsonRpcClient* client, const QString& fundingPk, quint64 chainId);

    const evm::Address& address() const { return _address; }

    // Gas price, the call's gas limit as twice the node's estimate, the pending nonce;
    // then signs and sends. Gives the transaction hash ("0x" and 64 hex digits).
    QCoro::Task<QString> sendWithDoubledGasLimit(evm::Address to, QByteArray data,
                                                 SendPlan plan = {});
    // Gas price, the pending nonce, the node's estimate with that gas price used as it
    // is; then signs and sends.
    QCoro::Task<QString> sendWithEstimatedGas(evm::Address to, QByteArray data, SendPlan plan = {});

    // Shared by every funding account object of the process.
    static evm::SerialQueue& queue();

private:
    QCoro::Task<QString> signAndSend(evm::Uint256 nonce, evm::Uint256 gasPrice,
                                     evm::Uint256 gasLimit, evm::Address to, QByteArray data,
                                     SendPlan plan);
    QCoro::Task<evm::Uint256> nonceFor(const SendPlan& plan);

    evm::JsonRpcClient* _client;
    evm::PrivateKey _key;
    evm::Address _address;
    quint64 _chainId;
};

// "eth_estimateGas" from the sender to the contract with the call data (no gas price, no
// value), doubled.
QCoro::Task<evm::Uint256> doubledGasLimit(evm::JsonRpcClient* client, evm::Address contract,
                                          QByteArray data, evm::Address sender);

} // namespace norvane
