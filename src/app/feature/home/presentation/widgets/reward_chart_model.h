#pragma once

#include "feature/home/presentation/widgets/chart_data.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace norvane {

// The reward chart's bars for the screen, recomputed whenever the history changes.
// Each bar is a map: "x", "label", "total", "totalText" (the number above it, "" for
// none), "width", "radius" and "segments" (maps of "fromY", "toY", "color").
class RewardChartModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList histories READ histories WRITE setHistories NOTIFY historiesChanged)
    Q_PROPERTY(QVariantList bars READ bars NOTIFY barsChanged)
    Q_PROPERTY(int count READ count NOTIFY barsChanged)
    Q_PROPERTY(double maxTotal READ maxTotal NOTIFY barsChanged)
    Q_PROPERTY(double chartWidth READ chartWidth NOTIFY barsChanged)
    Q_PROPERTY(double widthPerBar READ barSlotWidth CONSTANT)
public:
    using QObject::QObject;

    static constexpr double widthPerBar = 44;
    static constexpr double groupSpace = 24;

    const QVariantList& histories() const { return _histories; }
    void setHistories(const QVariantList& histories);
    const QVariantList& bars() const { return _bars; }
    int count() const { return static_cast<int>(_chartData.size()); }
    double maxTotal() const { return _maxTotal; }
    double chartWidth() const { return widthPerBar * count(); }
    static double barSlotWidth() { return widthPerBar; }

    Q_INVOKABLE QString bottomTitle(double value) const { return bottomTitles(_chartData, value); }

Q_SIGNALS:
    void historiesChanged();
    void barsChanged();

private:
    QVariantList _histories;
    QList<ChartData> _chartData;
    QVariantList _bars;
    double _maxTotal = 0;
};

} // namespace norvane
