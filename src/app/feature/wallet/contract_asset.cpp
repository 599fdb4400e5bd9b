#include "feature/wallet/contract_asset.h"

#include "core/error/norvane_error.h"

#include <evm/contract_abi.h>

#include <QFile>
#include <QMutex>
#include <map>
#include <string>

namespace norvane {

QByteArray readContractAsset(const char* assetPath) {
    const QString path = QLatin1String(assetPath);
    QFile file(u":/" + path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw NorvaneError(u"Unable to load asset: " + path);
    }
    return file.readAll();
}

const evm::ContractAbi& contractInterface(const char* assetPath, const QString& contractName) {
    static QMutex mutex;
    static std::map<std::string, evm::ContractAbi> parsed;
    const QMutexLocker lock(&mutex);
    const auto found = parsed.find(assetPath);
    if (found != parsed.end()) {
        return found->second;
    }
    return parsed
        .emplace(assetPath, evm::ContractAbi::fromJson(readContractAsset(assetPath), contractName))
        .first->second;
}

} // namespace norvane
