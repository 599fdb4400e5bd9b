#include "first_frame_stage.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace norvane::platform::first_frame_stage {

namespace {

// An X11 window renders only while it is mapped, and is seen wherever it is mapped on a
// screen. So it renders its first frame mapped beyond every screen, unmanaged (a window
// manager would pull it back onto a screen and list it in its task bar) and transparent
// (for compositors). Then it is mapped again, managed, where it belongs: its renderer is
// warm by then, so its content follows at once. Wayland shows a window only with its
// first frame anyway.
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
    window->setFlags(window->flags() | Qt::BypassWindowManagerHint);
    window->setOpacity(0.0);
    window->setGeometry(QRect(beyondEveryScreen(), placement.size()));
}

void leave(QWindow* window, const QRect& placement) {
    if (!needsStage()) {
        return;
    }
    window->hide();
    window->setFlags(window->flags() & ~Qt::BypassWindowManagerHint);
    window->setGeometry(placement);
    window->setOpacity(1.0);
    window->show();
}

} // namespace norvane::platform::first_frame_stage
