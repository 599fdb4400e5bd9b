#pragma once

#include <QString>
#include <QtGlobal>

namespace norvane {

// Where the contract services reach the chain and which account pays: the chain
// endpoint, its id, the three contract addresses and the funding key (a secret: never
// logged, shown or written anywhere).
struct ChainSettings {
    static constexpr quint64 monadTestnetChainId = 10143;

    QString chainRpcUrl;
    quint64 chainId = monadTestnetChainId;
    QString norvaneWalletFactory;
    QString norvanePoint;
    QString norvaneDataIntegrityRegistry;
    QString fundingPk;

    // The values of the configuration record.
    static ChainSettings fromEnv();
};

} // namespace norvane
