#include "feature/home/data/reward_history_call.h"

#include "core/error/norvane_error.h"

namespace norvane {

QCoro::Task<QJsonValue> getUserRewardHistory(InternetIdentityEntity) {
    // The call goes through the Internet Computer agent, which is wired in with the
    // identity work; until then the history load takes its error path (default row).
    throw NorvaneError(
        QStringLiteral("The reward history needs the Internet Computer agent, which is not "
                       "part of this build yet"));
    co_return QJsonValue();
}

} // namespace norvane
