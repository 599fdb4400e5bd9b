#include "feature/widgets/default_image_item.h"

#include <QImageReader>
#include <QPainter>
#include <QQuickWindow>
#include <QSvgRenderer>
#include <QUrl>
#include <cmath>

namespace norvane {

DefaultImageItem::DefaultImageItem(QQuickItem* parent)
    : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void DefaultImageItem::setPath(const QString& path) {
    if (path == _path) {
        return;
    }
    _path = path;
    Q_EMIT pathChanged();
    setLoaded(canLoad(path));
    update();
}

void DefaultImageItem::setTintColor(const QColor& color) {
    if (color == _tintColor) {
        return;
    }
    _tintColor = color;
    Q_EMIT tintColorChanged();
    update();
}

void DefaultImageItem::setTinted(bool tinted) {
    if (tinted == _tinted) {
        return;
    }
    _tinted = tinted;
    Q_EMIT tintedChanged();
    update();
}

void DefaultImageItem::setLoaded(bool loaded) {
    if (loaded == _loaded) {
        return;
    }
    _loaded = loaded;
    Q_EMIT loadedChanged();
}

bool DefaultImageItem::isVectorPath(const QString& path) {
    return path.contains(QStringLiteral(".svg"));
}

bool DefaultImageItem::canLoad(const QString& path) {
    if (isVectorPath(path)) {
        return QSvgRenderer(resolvedPath(path)).isValid();
    }
    return QImageReader(resolvedPath(path)).canRead();
}

QString DefaultImageItem::resolvedPath(const QString& path) {
    if (path.startsWith(QStringLiteral(":/"))) {
        return path;
    }
    if (path.startsWith(QStringLiteral("qrc:")) || path.startsWith(QStringLiteral("file:"))) {
        const QUrl url(path);
        return url.scheme() == QStringLiteral("qrc") ? u':' + url.path() : url.toLocalFile();
    }
    if (path.startsWith(u'/')) {
        return path;
    }
    return QStringLiteral(":/") + path;
}

QImage DefaultImageItem::render(const QString& path, const QSize& size, const QColor& tint,
                                bool tinted, bool* loaded) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    bool ok = false;
    if (!size.isEmpty()) {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        const QRectF box(QPointF(0, 0), QSizeF(size));
        if (isVectorPath(path)) {
            QSvgRenderer svg(resolvedPath(path));
            ok = svg.isValid();
            if (ok) {
                svg.setAspectRatioMode(Qt::KeepAspectRatio);
                svg.render(&painter, box);
            }
        } else {
            const QImage raster(resolvedPath(path));
            ok = !raster.isNull();
            if (ok) {
                QSizeF fitted = QSizeF(raster.size()).scaled(box.size(), Qt::KeepAspectRatio);
                QRectF target(QPointF(0, 0), fitted);
                target.moveCenter(box.center());
                painter.drawImage(target, raster);
            }
        }
        if (ok && tinted) {
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(box, tint);
        }
    }
    if (loaded) {
        *loaded = ok;
    }
    return image;
}

void DefaultImageItem::paint(QPainter* painter) {
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels(static_cast<int>(std::ceil(width() * ratio)),
                       static_cast<int>(std::ceil(height() * ratio)));
    QImage image = render(_path, pixels, _tintColor, _tinted);
    image.setDevicePixelRatio(ratio);
    painter->drawImage(QRectF(0, 0, width(), height()), image);
}

} // namespace norvane
