#include "feature/tray/tray_icons.h"

#include <QPainter>
#include <QPixmap>

namespace norvane {

QColor trayDotColor(TrayStatus status) {
    switch (status) {
    case TrayStatus::Off:
        return QColor(0x8a, 0x8a, 0x8a);
    case TrayStatus::Connecting:
        return QColor(0xf2, 0xc9, 0x4c);
    case TrayStatus::Offline:
        return QColor(0xc4, 0xc4, 0xc4);
    case TrayStatus::On:
        return QColor(0x27, 0xae, 0x60);
    case TrayStatus::Scraping:
        return QColor(0x2f, 0x80, 0xed);
    case TrayStatus::Attention:
        return QColor(0xeb, 0x57, 0x57);
    case TrayStatus::Reconnecting:
        return QColor(0xf2, 0x99, 0x4a);
    }
    return {};
}

QIcon trayIcon(const QIcon& applicationIcon, TrayStatus status) {
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        applicationIcon.paint(&painter, pixmap.rect());
        // Half the icon wide, with a dark ring that keeps it apart on any panel colour.
        const qreal diameter = size / 2.0;
        const QRectF dot(size - diameter, size - diameter, diameter, diameter);
        painter.setPen(QPen(QColor(0x10, 0x10, 0x10), std::max(1.0, size / 16.0)));
        painter.setBrush(trayDotColor(status));
        painter.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace norvane
