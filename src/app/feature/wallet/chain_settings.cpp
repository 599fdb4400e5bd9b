#include "feature/wallet/chain_settings.h"

#include "core/env/env.h"

namespace norvane {

ChainSettings ChainSettings::fromEnv() {
    const AppEnv& env = appEnv();
    return ChainSettings{
        env.chainRpcUrl(),
        monadTestnetChainId,
        env.norvaneWalletFactory(),
        env.norvanePoint(),
        env.norvaneDataIntegrityRegistry(),
        env.fundingPk(),
    };
}

} // namespace norvane
