#include "feature/wallet/wallet_timings.h"

#include "core/env/secret_settings.h"

#include <algorithm>
#include <cstdio>

namespace norvane {

std::chrono::milliseconds WalletTimings::retryDelay(int failures) const {
    std::chrono::milliseconds delay = retryBase;
    for (int i = 1; i < failures && delay < retryCap; ++i) {
        delay *= 2;
    }
    return std::min(delay, retryCap);
}

WalletTimings WalletTimings::forThisBuild() {
    WalletTimings timings;
#if NORVANE_LOCAL_NETWORK_BUILD
    const std::optional<QString> setting =
        SecretSettings::load().value(QStringLiteral("NORVANE_OWED_RETRY_MS"));
    if (setting) {
        bool ok = false;
        const qint64 ms = setting->toLongLong(&ok);
        if (ok && ms >= 10 && ms <= 3'600'000) {
            timings.retryBase = std::chrono::milliseconds(ms);
            timings.retryCap = timings.retryBase * 40;
        } else {
            std::fprintf(stderr, "NORVANE_OWED_RETRY_MS must be whole milliseconds from 10 to "
                                 "3600000; the built-in wait is used\n");
        }
    }
#endif
    return timings;
}

} // namespace norvane
