#include "feature/home/presentation/widgets/reward_chart_model.h"

#include <QColor>
#include <QVariantMap>

namespace norvane {

void RewardChartModel::setHistories(const QVariantList& histories) {
    _histories = histories;
    Q_EMIT historiesChanged();

    _chartData = ChartData::chartData(RewardRow::fromVariantList(histories));
    _maxTotal = _chartData.isEmpty() ? 0 : ChartData::maxTotal(_chartData);
    QVariantList bars;
    const QList<BarGroup> groups = formatData(_chartData);
    for (const BarGroup& group : groups) {
        QVariantList segments;
        for (const BarSegment& segment : group.rod.segments) {
            segments.append(QVariantMap{
                {QStringLiteral("fromY"), segment.fromY},
                {QStringLiteral("toY"), segment.toY},
                {QStringLiteral("color"), QColor::fromRgba(segment.color)},
            });
        }
        bars.append(QVariantMap{
            {QStringLiteral("x"), group.x},
            {QStringLiteral("label"), _chartData.at(group.x).label},
            {QStringLiteral("total"), group.rod.toY},
            {QStringLiteral("totalText"), formatNumber(group.rod.toY)},
            {QStringLiteral("showLabel"), group.showLabel},
            {QStringLiteral("width"), group.rod.width},
            {QStringLiteral("radius"), group.rod.radius},
            {QStringLiteral("segments"), segments},
        });
    }
    _bars = std::move(bars);
    Q_EMIT barsChanged();
}

} // namespace norvane
