#pragma once

#include "evm/legacy_transaction.h"
#include "evm/rlp_item.h"

#include <QList>

namespace evm::detail {

// nonce, gasPrice, gasLimit, to, value, data: the six fields every legacy form starts with.
inline QList<RlpItem> unsignedFields(const LegacyTransaction& transaction) {
    return {
        RlpItem::fromUint(transaction.nonce),
        RlpItem::fromUint(transaction.gasPrice),
        RlpItem::fromUint(transaction.gasLimit),
        RlpItem::fromBytes(transaction.to ? transaction.to->toBytes() : QByteArray()),
        RlpItem::fromUint(transaction.value),
        RlpItem::fromBytes(transaction.data),
    };
}

} // namespace evm::detail
