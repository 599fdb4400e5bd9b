#include "floor_window.h"

#include <QFile>

namespace norvane::bench {

void traceLine(const QString& line) {
    const QString path = qEnvironmentVariable("NORVANE_HOST_TRACE");
    if (path.isEmpty()) {
        return;
    }
    QFile trace(path);
    if (trace.open(QIODevice::Append)) {
        trace.write(line.toUtf8() + '\n');
    }
}

std::unique_ptr<QQuickWindow> showFloorWindow() {
    auto window = std::make_unique<QQuickWindow>();
    window->setTitle(QStringLiteral("floor"));
    window->setGeometry(10, 10, 1280, 720);
    window->setColor(QColor(0x10, 0x14, 0x1c));
    QObject::connect(
        window.get(), &QQuickWindow::frameSwapped, window.get(),
        [] { traceLine(QStringLiteral("first-frame")); }, Qt::SingleShotConnection);
    window->show();
    return window;
}

} // namespace norvane::bench
