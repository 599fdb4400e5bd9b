#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace norvane {

// Draws an asset picture of either kind: a vector picture when the path contains
// ".svg" anywhere, a raster one otherwise; fitted whole and centred in the item, and
// when `tinted` filled source-in with `tintColor`.
class DefaultImageItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(QColor tintColor READ tintColor WRITE setTintColor NOTIFY tintColorChanged)
    Q_PROPERTY(bool tinted READ isTinted WRITE setTinted NOTIFY tintedChanged)
    Q_PROPERTY(bool vector READ isVector NOTIFY pathChanged)
    Q_PROPERTY(bool loaded READ isLoaded NOTIFY loadedChanged)
public:
    explicit DefaultImageItem(QQuickItem* parent = nullptr);

    const QString& path() const { return _path; }
    void setPath(const QString& path);
    QColor tintColor() const { return _tintColor; }
    void setTintColor(const QColor& color);
    bool isTinted() const { return _tinted; }
    void setTinted(bool tinted);
    bool isVector() const { return isVectorPath(_path); }
    bool isLoaded() const { return _loaded; }

    void paint(QPainter* painter) override;

    static bool isVectorPath(const QString& path);
    // Whether the picture at `path` exists and can be read.
    static bool canLoad(const QString& path);
    // "assets/icons/ic_x.svg" is read from the embedded assets (":/assets/...").
    static QString resolvedPath(const QString& path);
    // The picture at `path` drawn into a transparent image of `size` device pixels.
    static QImage render(const QString& path, const QSize& size, const QColor& tint, bool tinted,
                         bool* loaded = nullptr);

Q_SIGNALS:
    void pathChanged();
    void tintColorChanged();
    void tintedChanged();
    void loadedChanged();

private:
    void setLoaded(bool loaded);

    QString _path;
    QColor _tintColor = Qt::black;
    bool _tinted = false;
    bool _loaded = false;
};

} // namespace norvane
