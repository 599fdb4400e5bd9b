#include "feature/wallet/norvane_point_service.h"

#include "feature/wallet/contract_asset.h"

#include <evm/contract_abi.h>
#include <evm/json_rpc_client.h>
#include <evm/private_key.h>

#include <QUrl>

namespace norvane {

std::unique_ptr<NorvanePointService> NorvanePointService::init(QString endpoint, quint64 chainId,
                                                               QString pointAddress,
                                                               QString fundingPk,
                                                               QString ownerKeyHex) {
    evm::Contract contract(contractInterface(contractAsset::point, QStringLiteral("NorvanePoint")),
                           evm::Address::fromHex(pointAddress));
    const evm::Address recipient = evm::PrivateKey::fromHex(ownerKeyHex).address();
    return std::unique_ptr<NorvanePointService>(
        new NorvanePointService(std::make_unique<evm::JsonRpcClient>(QUrl(endpoint)),
                                std::move(contract), recipient, chainId, fundingPk));
}

NorvanePointService::NorvanePointService(std::unique_ptr<evm::JsonRpcClient> client,
                                         evm::Contract contract, evm::Address recipient,
                                         quint64 chainId, const QString& fundingPk)
    : _client(std::move(client))
    , _contract(std::move(contract))
    , _recipient(recipient)
    , _funding(_client.get(), fundingPk, chainId) {}

NorvanePointService::~NorvanePointService() = default;

QCoro::Task<QString> NorvanePointService::mintNorvanePoint(evm::Uint256 amount, SendPlan plan) {
    QList<evm::AbiValue> arguments{evm::AbiValue(_recipient), evm::AbiValue(amount)};
    QByteArray data = _contract.encodeCall(u"mint", arguments);
    const evm::Address to = _contract.address();
    co_return co_await _funding.sendWithDoubledGasLimit(to, std::move(data), std::move(plan));
}

QCoro::Task<evm::Uint256> NorvanePointService::getGasLimit(QByteArray data, evm::Address sender) {
    const evm::Address to = _contract.address();
    co_return co_await doubledGasLimit(_client.get(), to, std::move(data), sender);
}

} // namespace norvane
