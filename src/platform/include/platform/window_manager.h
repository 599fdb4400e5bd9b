#pragma once

#include "platform/norvane_platform_export.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>

class QQuickWindow;

namespace norvane::platform {

// Places, shows and raises the main window.
//
// The window is never seen before it has something to show: it renders its first frame
// while the user cannot see it yet, and is shown where it belongs after that frame.
class NORVANE_PLATFORM_EXPORT WindowManager : public QObject {
    Q_OBJECT
public:
    explicit WindowManager(QQuickWindow* window, QObject* parent = nullptr);
    ~WindowManager() override;

    // Puts the window at `origin` with `size`, in logical pixels, on the screen nearest to
    // `origin`: the screen's scale turns them into device pixels.
    void place(QPoint origin, QSize size);

    // Shows the hidden window once its first frame has been rendered; once.
    void showAtFirstFrame();

    bool isShown() const { return _shown; }

    // Restores a minimised window (a maximised one stays maximised), raises it above the
    // other windows and activates it. Before the window is shown, it is done at showing.
    void bringToFront();

    // Index of the rectangle in `screens` nearest to `point` (one holding it first), or -1.
    static qsizetype nearestScreen(const QList<QRect>& screens, QPoint point);

Q_SIGNALS:
    void firstFrameRendered();
    void shown();

private:
    void reveal();

    QPointer<QQuickWindow> _window;
    QRect _placement;
    bool _shown = false;
    bool _frontWhenShown = false;
    QTimer _firstFrameLimit;
};

} // namespace norvane::platform
