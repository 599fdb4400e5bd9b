#include "feature/utils/close_watcher.h"

#include <QEvent>

namespace norvane {

CloseWatcher::CloseWatcher(QObject* parent, std::function<void()> onClose)
    : QObject(parent)
    , _onClose(std::move(onClose)) {}

bool CloseWatcher::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close) {
        _onClose();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace norvane
