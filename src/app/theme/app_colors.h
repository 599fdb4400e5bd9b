#pragma once

#include "theme/palette.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace norvane {

// The palette for the screens.
class AppColors : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor accentYellow READ accentYellow CONSTANT)
    Q_PROPERTY(QColor positiveGreen READ positiveGreen CONSTANT)
    Q_PROPERTY(QColor negativeOrange READ negativeOrange CONSTANT)
    Q_PROPERTY(QColor panelDark READ panelDark CONSTANT)
    Q_PROPERTY(QColor cardGrey READ cardGrey CONSTANT)
    Q_PROPERTY(QColor tileGrey READ tileGrey CONSTANT)
    Q_PROPERTY(QColor mutedGrey READ mutedGrey CONSTANT)
    Q_PROPERTY(QColor referralSeries READ referralSeries CONSTANT)
    Q_PROPERTY(QColor bonusSeries READ bonusSeries CONSTANT)
    Q_PROPERTY(QColor sheetSurface READ sheetSurface CONSTANT)
    Q_PROPERTY(QColor handleGrey READ handleGrey CONSTANT)
    Q_PROPERTY(QColor mutedGreyOnLight READ mutedGreyOnLight CONSTANT)
    Q_PROPERTY(QColor deleteRed READ deleteRed CONSTANT)
public:
    using QObject::QObject;

    static QColor accentYellow() { return QColor::fromRgba(palette::accentYellow); }
    static QColor positiveGreen() { return QColor::fromRgba(palette::positiveGreen); }
    static QColor negativeOrange() { return QColor::fromRgba(palette::negativeOrange); }
    static QColor panelDark() { return QColor::fromRgba(palette::panelDark); }
    static QColor cardGrey() { return QColor::fromRgba(palette::cardGrey); }
    static QColor tileGrey() { return QColor::fromRgba(palette::tileGrey); }
    static QColor mutedGrey() { return QColor::fromRgba(palette::mutedGrey); }
    static QColor referralSeries() { return QColor::fromRgba(palette::referralSeries); }
    static QColor bonusSeries() { return QColor::fromRgba(palette::bonusSeries); }
    static QColor sheetSurface() { return QColor::fromRgba(palette::sheetSurface); }
    static QColor handleGrey() { return QColor::fromRgba(palette::handleGrey); }
    static QColor mutedGreyOnLight() { return QColor::fromRgba(palette::mutedGreyOnLight); }
    static QColor deleteRed() { return QColor::fromRgba(palette::deleteRed); }
};

} // namespace norvane
