#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace norvane {

// The width thresholds of the screens, W being the window's logical width.
class ScreenLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // The desktop form with its side menu from 750 on, the narrow form below.
    Q_INVOKABLE static bool isDesktop(qreal width) { return width >= 750; }
    Q_INVOKABLE static qreal sideBarWidth(qreal width) { return width > 1000 ? 400 : 250; }
    // The chart legend only above 1350.
    Q_INVOKABLE static bool showsLegend(qreal width) { return width > 1350; }
    // Above 1400 the status panel is a third column beside the balance cards, with a
    // 30-high switch; otherwise it spans the width under them with a 44-high switch.
    Q_INVOKABLE static bool isWideDashboard(qreal width) { return width > 1400; }
    Q_INVOKABLE static qreal switchHeight(qreal width) { return isWideDashboard(width) ? 30 : 44; }
};

} // namespace norvane
