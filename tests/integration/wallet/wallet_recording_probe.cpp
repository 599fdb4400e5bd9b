// A whole recording in a process of its own, for the test that reads everything it prints
// and logs: wallet connection, a result recorded and minted, then a failed connection and a
// failed recording. Arguments: chain endpoint, factory, points and registry addresses,
// principal id; the funding key comes from WALLET_PROBE_FUNDING_KEY.
#include "core/logger/error_logger.h"
#include "feature/home/presentation/cubit/wallet_cubit.h"

#include "core/async/task.h"
#include <QCoreApplication>

using namespace norvane;

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 6) {
        return 2;
    }
    const ChainSettings chain{arguments[1], ChainSettings::monadTestnetChainId,
                              arguments[2], arguments[3],
                              arguments[4], qEnvironmentVariable("WALLET_PROBE_FUNDING_KEY")};
    const InternetIdentityEntity identity{arguments[5]};
    const auto signedIn = [identity] {
        return std::optional(identity);
    };

    WalletCubit cubit(signedIn, [chain] { return chain; });
    QCoro::waitFor(cubit.connectNorvaneWallet());
    QCoro::waitFor(cubit.storeStringHash(QStringLiteral("probe result"), 0.5));

    // The registry has no getUserWallets and the points contract no storeStringHash.
    ChainSettings broken = chain;
    broken.norvaneWalletFactory = chain.norvaneDataIntegrityRegistry;
    broken.norvaneDataIntegrityRegistry = chain.norvanePoint;
    WalletCubit failing(signedIn, [broken] { return broken; });
    QCoro::waitFor(failing.connectNorvaneWallet());
    QCoro::waitFor(failing.storeStringHash(QStringLiteral("probe result"), 0.5));

    QCoro::waitFor(ErrorLogger::readLogs());
    return cubit.state().status == RequestStatus::success ? 0 : 1;
}
