#include "feature/widgets/screen_log.h"

#include "core/logger/log.h"

namespace norvane {

void ScreenLog::error(const QString& message) {
    Log::error(message);
}

} // namespace norvane
