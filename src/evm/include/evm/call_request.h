#pragma once

#include "evm/address.h"
#include "evm/uint256.h"

#include <QByteArray>
#include <QJsonObject>

#include <optional>

namespace evm {

// The transaction-like object of eth_call and eth_estimateGas. Absent fields are left out of
// the request.
struct CallRequest {
    std::optional<Address> from;
    std::optional<Address> to; // absent: estimate a contract creation
    std::optional<Uint256> gas;
    std::optional<Uint256> gasPrice;
    std::optional<Uint256> value;
    QByteArray data;

    QJsonObject toJson() const;
};

} // namespace evm
