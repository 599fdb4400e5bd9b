#include "platform/window_manager.h"

#include "first_frame_stage.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <cstdio>
#include <limits>
#include <utility>

namespace norvane::platform {

namespace {

// A window whose first frame never comes is shown anyway after this long.
constexpr std::chrono::seconds firstFrameLimit{30};

qint64 squaredDistance(const QRect& rect, QPoint point) {
    const qint64 dx = point.x() < rect.left()    ? rect.left() - point.x()
                      : point.x() > rect.right() ? point.x() - rect.right()
                                                 : 0;
    const qint64 dy = point.y() < rect.top()      ? rect.top() - point.y()
                      : point.y() > rect.bottom() ? point.y() - rect.bottom()
                                                  : 0;
    return dx * dx + dy * dy;
}

} // namespace

WindowManager::WindowManager(QQuickWindow* window, QObject* parent)
    : QObject(parent)
    , _window(window) {
    _firstFrameLimit.setSingleShot(true);
    _firstFrameLimit.setInterval(firstFrameLimit);
    connect(&_firstFrameLimit, &QTimer::timeout, this, [this] {
        std::fputs("The main window rendered no frame in time; showing it anyway\n", stderr);
        reveal();
    });
}

WindowManager::~WindowManager() = default;

qsizetype WindowManager::nearestScreen(const QList<QRect>& screens, QPoint point) {
    qsizetype nearest = -1;
    qint64 nearestDistance = std::numeric_limits<qint64>::max();
    for (qsizetype i = 0; i < screens.size(); ++i) {
        const qint64 distance = squaredDistance(screens[i], point);
        if (distance < nearestDistance) {
            nearest = i;
            nearestDistance = distance;
        }
    }
    return nearest;
}

void WindowManager::place(QPoint origin, QSize size) {
    if (!_window) {
        return;
    }
    const QList<QScreen*> screens = QGuiApplication::screens();
    QList<QRect> areas;
    for (const QScreen* screen : screens) {
        areas.append(screen->geometry());
    }
    const qsizetype nearest = nearestScreen(areas, origin);
    if (nearest >= 0) {
        _window->setScreen(screens[nearest]);
    }
    _placement = QRect(origin, size);
    _window->setGeometry(_placement);
}

void WindowManager::showAtFirstFrame() {
    // Once: a second call while the first frame is awaited has nothing to add.
    if (!_window || _shown || _firstFrameLimit.isActive()) {
        return;
    }
    if (_placement.isNull()) {
        _placement = _window->geometry();
    }
    first_frame_stage::enter(_window, _placement);
    // frameSwapped comes from the render thread.
    connect(
        _window, &QQuickWindow::frameSwapped, this,
        [this] {
            if (_shown) {
                return;
            }
            Q_EMIT firstFrameRendered();
            reveal();
        },
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    _firstFrameLimit.start();
    _window->show();
    _window->update();
}

void WindowManager::reveal() {
    if (!_window || _shown) {
        return;
    }
    _firstFrameLimit.stop();
    first_frame_stage::leave(_window, _placement);
    _shown = true;
    Q_EMIT shown();
    if (std::exchange(_frontWhenShown, false)) {
        bringToFront();
    }
}

void WindowManager::bringToFront() {
    if (!_window) {
        return;
    }
    if (!_shown) {
        _frontWhenShown = true;
        return;
    }
    const Qt::WindowStates states = _window->windowStates();
    if (states.testFlag(Qt::WindowMinimized)) {
        _window->setWindowStates(states & ~Qt::WindowMinimized);
    }
    if (!_window->isVisible()) {
        _window->setVisible(true);
    }
    _window->raise();
    _window->requestActivate();
}

} // namespace norvane::platform
