#include "feature/wallet/owed_step_check.h"

#include <evm/hex.h>
#include <evm/json_rpc_client.h>
#include <evm/transaction_receipt.h>
#include <evm/uint256.h>

#include <QJsonArray>

namespace norvane {

namespace {

const QString transactionByHash = QStringLiteral("eth_getTransactionByHash");
const QString latestBlock = QStringLiteral("latest");

} // namespace

QCoro::Task<StepOnChain> checkStep(evm::JsonRpcClient& client, evm::Address funding,
                                   QStringList sent, std::optional<qint64> lastNonce) {
    StepOnChain step;
    bool lastHasReceipt = false;
    for (const QString& hash : std::as_const(sent)) {
        const std::optional<evm::TransactionReceipt> receipt =
            co_await client.getTransactionReceipt(evm::decodeHexData(hash));
        if (receipt && receipt->succeeded) {
            step.state = StepOnChain::State::mined;
            step.hash = hash;
            co_return step;
        }
        lastHasReceipt = receipt.has_value();
    }
    if (sent.isEmpty() || lastHasReceipt) {
        // Never sent, or the last one was mined and reverted: a new transaction.
        co_return step;
    }
    QJsonArray last;
    last.append(sent.constLast());
    const QJsonValue known = co_await client.request(transactionByHash, last);
    if (known.isObject()) {
        step.state = StepOnChain::State::pending;
        step.hash = sent.constLast();
        co_return step;
    }
    const evm::Uint256 used = co_await client.getTransactionCount(funding, latestBlock);
    if (lastNonce && evm::Uint256(*lastNonce) >= used) {
        step.reuseNonce = static_cast<quint64>(*lastNonce);
    }
    co_return step;
}

} // namespace norvane
