#pragma once

#include <QString>
#include <optional>

namespace norvane {

// The result of a wallet connection.
struct NorvaneWalletEntity {
    // The owner key: 64 lowercase hex digits.
    QString privateKeyHex;
    // The first wallet the factory lists for the owner.
    QString walletAddress;
    QString ownerAddress;
    // The createWallet transaction, when this connection created the wallet.
    std::optional<QString> creationTxHash;

    bool operator==(const NorvaneWalletEntity&) const = default;
};

} // namespace norvane
