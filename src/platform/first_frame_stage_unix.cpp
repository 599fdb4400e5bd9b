#include "first_frame_stage.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace norvane::platform::first_frame_stage {

namespace {

// An X11 window renders only while it is mapped, and is seen wherever it is mapped on a
// screen. So it is mapped beyond every screen for its first frame, and transparent, for
// window managers that keep windows on a screen when a compositor draws them. Wayland
// shows a window only with its first frame anyway.
bool needsStage() {
    return QGuiApplication::platformName() == u"xcb";
}

QPoint beyondEveryScreen() {
    QRect desktop;
    for (const QScreen* screen : QGuiApplication::screens()) {
        desktop |= screen->geometry();
    }
    return desktop.bottomRight() + QPoint(100, 100);
}

} // namespace

void enter(QWindow* window, const QRect& placement) {
    if (!needsStage()) {
        return;
    }
    window->setOpacity(0.0);
    window->setGeometry(QRect(beyondEveryScreen(), placement.size()));
}

void leave(QWindow* window, const QRect& placement) {
    if (!needsStage()) {
        return;
    }
    window->setGeometry(placement);
    window->setOpacity(1.0);
}

} // namespace norvane::platform::first_frame_stage
