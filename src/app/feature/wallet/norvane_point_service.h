#pragma once

#include "feature/wallet/funding_account.h"

#include "core/async/task.h"

#include <evm/address.h>
#include <evm/contract.h>
#include <evm/uint256.h>

#include <QByteArray>
#include <QString>
#include <memory>

namespace evm {
class JsonRpcClient;
}

namespace norvane {

// Mints points (an 18-decimal token) to the owner; made for one mint and dropped.
class NorvanePointService {
public:
    // Reads the points interface, builds the contract and derives the owner address as
    // the recipient. Throws for an unusable asset, address or key, before any request.
    static std::unique_ptr<NorvanePointService> init(QString endpoint, quint64 chainId,
                                                     QString pointAddress, QString fundingPk,
                                                     QString ownerKeyHex);
    ~NorvanePointService();
    NorvanePointService(const NorvanePointService&) = delete;
    NorvanePointService& operator=(const NorvanePointService&) = delete;

    const evm::Address& recipient() const { return _recipient; }

    // mint(owner address, amount) with twice the estimated gas; gives the transaction hash.
    QCoro::Task<QString> mintNorvanePoint(evm::Uint256 amount, SendPlan plan = {});
    // Twice the node's estimate for this call to the points contract from the sender.
    QCoro::Task<evm::Uint256> getGasLimit(QByteArray data, evm::Address sender);

private:
    NorvanePointService(std::unique_ptr<evm::JsonRpcClient> client, evm::Contract contract,
                        evm::Address recipient, quint64 chainId, const QString& fundingPk);

    std::unique_ptr<evm::JsonRpcClient> _client;
    evm::Contract _contract;
    evm::Address _recipient;
    FundingAccount _funding;
};

} // namespace norvane
