#include "feature/wallet/norvane_wallet_service.h"

#include "core/error/norvane_error.h"
#include "feature/wallet/contract_asset.h"
#include "feature/wallet/fixed_wait.h"
#include "feature/wallet/funding_account.h"

#include <evm/contract_abi.h>
#include <evm/hex.h>
#include <evm/json_rpc_client.h>
#include <evm/private_key.h>

#include <QUrl>

namespace norvane {

namespace {

struct Owner {
    QString keyHex;
    evm::Address address;
};

// The key as 64 lowercase digits, and its address. Throws without quoting the key.
Owner ownerOf(const QString& ownerKeyHex) {
    const evm::PrivateKey key = evm::PrivateKey::fromHex(ownerKeyHex);
    return Owner{QString::fromLatin1(evm::decodeHex(ownerKeyHex).toHex()), key.address()};
}

} // namespace

NorvaneWalletService::NorvaneWalletService(QString endpoint, quint64 chainId,
                                           QString factoryAddress, QString fundingPk)
    : _endpoint(std::move(endpoint))
    , _chainId(chainId)
    , _factoryAddress(std::move(factoryAddress))
    , _fundingPk(std::move(fundingPk)) {}

NorvaneWalletService::~NorvaneWalletService() = default;

evm::JsonRpcClient* NorvaneWalletService::_chainClient() {
    if (!_client) {
        _client = std::make_unique<evm::JsonRpcClient>(QUrl(_endpoint));
    }
    return _client.get();
}

void NorvaneWalletService::_loadAbis() {
    contractInterface(contractAsset::wallet, QStringLiteral("NorvaneWallet"));
    contractInterface(contractAsset::walletFactory, QStringLiteral("NorvaneWalletFactory"));
}

evm::Contract NorvaneWalletService::_buildFactory() const {
    return evm::Contract(
        contractInterface(contractAsset::walletFactory, QStringLiteral("NorvaneWalletFactory")),
        evm::Address::fromHex(_factoryAddress));
}

QCoro::Task<QList<evm::Address>>
NorvaneWalletService::_computeWalletAddress(evm::Address ownerAddress) {
    if (!_factory) {
        _loadAbis();
        _factory = _buildFactory();
    }
    const evm::Contract factory = *_factory;
    QList<evm::AbiValue> arguments{evm::AbiValue(ownerAddress)};
    const QString function = QStringLiteral("getUserWallets");
    const QString block = QStringLiteral("latest");
    const QList<evm::AbiValue> outputs =
        co_await _chainClient()->callFunction(factory, function, std::move(arguments), block);
    if (outputs.isEmpty()) {
        throw NorvaneError(QStringLiteral("getUserWallets gave no output"));
    }
    co_return outputs.first().toAddressList();
}

QCoro::Task<NorvaneWalletEntity> NorvaneWalletService::connectWithPrivateKey(QString ownerKeyHex) {
    _loadAbis();
    // A creation would need the funding key: an unusable one fails before any request.
    [[maybe_unused]] const evm::PrivateKey funder = evm::PrivateKey::fromHex(_fundingPk);
    const Owner owner = ownerOf(ownerKeyHex);
    const QList<evm::Address> wallets = co_await _computeWalletAddress(owner.address);
    if (wallets.isEmpty()) {
        co_return co_await createWallet(std::move(ownerKeyHex));
    }
    co_return NorvaneWalletEntity{owner.keyHex, wallets.first().toHex(), owner.address.toHex(),
                                  std::nullopt};
}

QCoro::Task<NorvaneWalletEntity> NorvaneWalletService::createWallet(QString ownerKeyHex) {
    _loadAbis();
    FundingAccount funding(_chainClient(), _fundingPk, _chainId);
    const Owner owner = ownerOf(ownerKeyHex);
    _factory = _buildFactory();

    QList<evm::AbiValue> arguments{evm::AbiValue(owner.address), evm::AbiValue(1)};
    QByteArray data = _factory->encodeCall(u"createWallet", arguments);
    const evm::Address factoryAddress = _factory->address();
    const QString creationTxHash =
        co_await funding.sendWithDoubledGasLimit(factoryAddress, std::move(data));

    co_await fixedWait(creationWait);

    const QList<evm::Address> wallets = co_await _computeWalletAddress(owner.address);
    if (wallets.isEmpty()) {
        throw NorvaneError(QStringLiteral("Bad state: No element"));
    }
    co_return NorvaneWalletEntity{owner.keyHex, wallets.first().toHex(), owner.address.toHex(),
                                  creationTxHash};
}

QCoro::Task<evm::Uint256> NorvaneWalletService::getGasLimit(QByteArray data, evm::Address sender) {
    if (!_factory) {
        _loadAbis();
        _factory = _buildFactory();
    }
    const evm::Address factoryAddress = _factory->address();
    co_return co_await doubledGasLimit(_chainClient(), factoryAddress, std::move(data), sender);
}

} // namespace norvane
