#include "feature/wallet/fixed_wait.h"

#include <QCoroTimer>
#include <QTimer>

namespace norvane {

QCoro::Task<void> fixedWait(std::chrono::milliseconds duration) {
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(duration);
    co_await timer;
}

} // namespace norvane
