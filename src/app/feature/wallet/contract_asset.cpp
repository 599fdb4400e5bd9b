#include "feature/wallet/contract_asset.h"

#include "core/error/norvane_error.h"

#include <QFile>

namespace norvane {

QByteArray readContractAsset(const char* assetPath) {
    const QString path = QLatin1String(assetPath);
    QFile file(u":/" + path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw NorvaneError(u"Unable to load asset: " + path);
    }
    return file.readAll();
}

} // namespace norvane
