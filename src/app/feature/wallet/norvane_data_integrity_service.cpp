#include "feature/wallet/norvane_data_integrity_service.h"

#include "feature/wallet/contract_asset.h"

#include <evm/contract_abi.h>
#include <evm/json_rpc_client.h>

#include <QUrl>

namespace norvane {

std::unique_ptr<NorvaneDataIntegrityService>
NorvaneDataIntegrityService::init(QString endpoint, quint64 chainId, QString registryAddress,
                                  QString fundingPk) {
    evm::Contract contract(contractInterface(contractAsset::dataIntegrityRegistry,
                                             QStringLiteral("NorvaneDataIntegrityRegistry")),
                           evm::Address::fromHex(registryAddress));
    return std::unique_ptr<NorvaneDataIntegrityService>(
        new NorvaneDataIntegrityService(std::make_unique<evm::JsonRpcClient>(QUrl(endpoint)),
                                        std::move(contract), chainId, fundingPk));
}

NorvaneDataIntegrityService::NorvaneDataIntegrityService(std::unique_ptr<evm::JsonRpcClient> client,
                                                         evm::Contract contract, quint64 chainId,
                                                         const QString& fundingPk)
    : _client(std::move(client))
    , _contract(std::move(contract))
    , _funding(_client.get(), fundingPk, chainId) {}

NorvaneDataIntegrityService::~NorvaneDataIntegrityService() = default;

QCoro::Task<QString> NorvaneDataIntegrityService::storeStringHash(QString text, SendPlan plan) {
    QList<evm::AbiValue> arguments{evm::AbiValue(std::move(text)),
                                   evm::AbiValue(QString::fromLatin1(dataType))};
    QByteArray data = _contract.encodeCall(u"storeStringHash", arguments);
    const evm::Address to = _contract.address();
    co_return co_await _funding.sendWithEstimatedGas(to, std::move(data), std::move(plan));
}

} // namespace norvane
