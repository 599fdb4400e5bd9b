#pragma once

#include "feature/wallet/norvane_wallet_entity.h"

#include "core/async/task.h"

#include <evm/address.h>
#include <evm/contract.h>
#include <evm/uint256.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

namespace evm {
class JsonRpcClient;
}

namespace norvane {

// Finds the user's smart wallet in the wallet factory, and creates one when the user has
// none. Every transaction is signed and paid for by the funding account. Operations throw.
class NorvaneWalletService {
public:
    static constexpr std::chrono::seconds creationWait{5};

    // No I/O; the chain client is made at first use.
    NorvaneWalletService(QString endpoint, quint64 chainId, QString factoryAddress,
                         QString fundingPk);
    ~NorvaneWalletService();
    NorvaneWalletService(const NorvaneWalletService&) = delete;
    NorvaneWalletService& operator=(const NorvaneWalletService&) = delete;

    // The first wallet the factory lists for the owner of this key (64 hex digits);
    // creates one when there is none.
    QCoro::Task<NorvaneWalletEntity> connectWithPrivateKey(QString ownerKeyHex);
    // Sends createWallet(owner, 1), waits creationWait, then reads the owner's first
    // wallet; fails with "No element" when the factory still lists none.
    QCoro::Task<NorvaneWalletEntity> createWallet(QString ownerKeyHex);
    // Twice the node's estimate for this call to the factory from the sender.
    QCoro::Task<evm::Uint256> getGasLimit(QByteArray data, evm::Address sender);

private:
    void _loadAbis();
    evm::Contract _buildFactory() const;
    QCoro::Task<QList<evm::Address>> _computeWalletAddress(evm::Address ownerAddress);
    evm::JsonRpcClient* _chainClient();

    QString _endpoint;
    quint64 _chainId;
    QString _factoryAddress;
    QString _fundingPk;
    std::unique_ptr<evm::JsonRpcClient> _client;
    std::optional<evm::Contract> _factory;
};

} // namespace norvane
