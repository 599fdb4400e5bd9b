#pragma once

#include <QByteArray>
#include <QString>

namespace evm {
class ContractAbi;
}

namespace norvane {

// The contract interface files shipped with the application, read from the embedded
// assets (":/assets/contracts/...").
namespace contractAsset {
inline constexpr auto walletFactory = "assets/contracts/norvane_wallet_factory.json";
inline constexpr auto wallet = "assets/contracts/norvane_wallet.json";
inline constexpr auto point = "assets/contracts/norvane_point.json";
inline constexpr auto dataIntegrityRegistry =
    "assets/contracts/norvane_data_integrity_registry.json";
} // namespace contractAsset

// The bytes of an interface file; throws NorvaneError naming the asset when it is missing.
QByteArray readContractAsset(const char* assetPath);

// The parsed interface of a shipped contract, read and parsed once per run. Throws like
// readContractAsset, or evm::Error when the file is not a contract interface.
const evm::ContractAbi& contractInterface(const char* assetPath, const QString& contractName);

} // namespace norvane
