#pragma once

#include "evm/address.h"
#include "evm/uint256.h"

#include <QByteArray>
#include <QJsonObject>

#include <optional>

namespace evm {

// The parts of an eth_getTransactionReceipt answer that callers act on.
struct TransactionReceipt {
    QByteArray transactionHash; // 32 bytes
    QByteArray blockHash;       // 32 bytes
    Uint256 blockNumber = 0;
    Address from;
    std::optional<Address> to;              // absent for a contract creation
    std::optional<Address> contractAddress; // the created contract, if any
    Uint256 gasUsed = 0;
    std::optional<Uint256> effectiveGasPrice;
    bool succeeded = false; // status 0x1
    qsizetype logCount = 0;

    // Reads a receipt object; throws Error(MalformedAnswer) naming the field at fault.
    static TransactionReceipt fromJson(const QJsonObject& object);
};

} // namespace evm
