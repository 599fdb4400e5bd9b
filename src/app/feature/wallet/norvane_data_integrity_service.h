#pragma once

#include "feature/wallet/funding_account.h"

#include "core/async/task.h"

#include <evm/contract.h>

#include <QString>
#include <memory>

namespace evm {
class JsonRpcClient;
}

namespace norvane {

// Records the text of a delivered result in the data integrity registry; made for one
// recording and dropped. The contract turns the text into the stored hash.
class NorvaneDataIntegrityService {
public:
    static constexpr auto dataType = "TWITTER_SCRAPE_RESULT";

    // Reads the registry interface and builds the contract. Throws for an unusable asset,
    // address or key, before any request.
    static std::unique_ptr<NorvaneDataIntegrityService>
    init(QString endpoint, quint64 chainId, QString registryAddress, QString fundingPk);
    ~NorvaneDataIntegrityService();
    NorvaneDataIntegrityService(const NorvaneDataIntegrityService&) = delete;
    NorvaneDataIntegrityService& operator=(const NorvaneDataIntegrityService&) = delete;

    // storeStringHash(text, "TWITTER_SCRAPE_RESULT") with the node's plain estimate;
    // gives the transaction hash.
    QCoro::Task<QString> storeStringHash(QString text, SendPlan plan = {});

private:
    NorvaneDataIntegrityService(std::unique_ptr<evm::JsonRpcClient> client, evm::Contract contract,
                                quint64 chainId, const QString& fundingPk);

    std::unique_ptr<evm::JsonRpcClient> _client;
    evm::Contract _contract;
    FundingAccount _funding;
};

} // namespace norvane
