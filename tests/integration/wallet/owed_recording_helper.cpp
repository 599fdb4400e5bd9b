// Records one granted reward with the ledger, in a process of its own that the owed
// settlement test kills while a transaction is in flight. Arguments: ledger file, chain
// endpoint, points and registry addresses, principal id, result text, task key; the
// funding key comes from OWED_HELPER_FUNDING_KEY.
#include "feature/home/presentation/cubit/wallet_cubit.h"
#include "feature/ledger/activity_ledger.h"

#include "core/async/task.h"
#include "core/env/env.h"
#include <QCoreApplication>
#include <cstdio>

using namespace norvane;
using namespace std::chrono_literals;

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 8) {
        return 2;
    }
    const ChainSettings chain{arguments[2],
                              ChainSettings::monadTestnetChainId,
                              appEnv().norvaneWalletFactory(),
                              arguments[3],
                              arguments[4],
                              qEnvironmentVariable("OWED_HELPER_FUNDING_KEY")};
    const InternetIdentityEntity identity{arguments[5]};
    ActivityLedger ledger(arguments[1]);
    if (!QCoro::waitFor(ledger.opened()).error.isEmpty()) {
        return 3;
    }
    WalletTimings timings;
    timings.mintDelay = 200ms;
    WalletCubit wallet([identity] { return std::optional(identity); }, [chain] { return chain; },
                       timings);
    const QString key = arguments[7];
    wallet.setLedger(&ledger, [key](quint64) { return key; });
    std::puts("recording");
    std::fflush(stdout);
    const OnChainRecord record = QCoro::waitFor(wallet.recordResult(arguments[6], 1.5, 1));
    wallet.setLedger(nullptr);
    return record.failure ? 1 : 0;
}
