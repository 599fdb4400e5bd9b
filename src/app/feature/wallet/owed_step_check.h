#pragma once

#include "core/async/task.h"

#include <evm/address.h>

#include <QString>
#include <QStringList>
#include <optional>

namespace evm {
class JsonRpcClient;
}

namespace norvane {

// What the chain shows of one step of an owed reward, from the transactions sent for it.
struct StepOnChain {
    enum class State {
        // One of them was mined and succeeded.
        mined,
        // The last one is known to the node and not yet in a block.
        pending,
        // None went through: the step is to be sent.
        missing,
    };
    State state = State::missing;
    // Mined or pending: that transaction.
    QString hash;
    // Missing: the nonce to sign with, when the last transaction may still turn up (the
    // node does not know it and its nonce is not used yet). Sending in its place with the
    // same nonce leaves at most one of the two to be mined.
    std::optional<quint64> reuseNonce;
};

// Asks the chain about `sent` (oldest first) of the funding account, whose last one was
// signed with `lastNonce`. Throws what the node or the transport throws.
QCoro::Task<StepOnChain> checkStep(evm::JsonRpcClient& client, evm::Address funding,
                                   QStringList sent, std::optional<qint64> lastNonce);

} // namespace norvane
