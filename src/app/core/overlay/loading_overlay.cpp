#include "core/overlay/loading_overlay.h"

namespace norvane {

void LoadingOverlay::show() {
    if (++_count == 1) {
        Q_EMIT visibleChanged();
    }
}

void LoadingOverlay::dismiss() {
    if (_count == 0) {
        return;
    }
    if (--_count == 0) {
        Q_EMIT visibleChanged();
    }
}

} // namespace norvane
