#include "feature/home/presentation/widgets/chart_data.h"

#include "feature/widgets/fixed_decimals.h"
#include "theme/palette.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace norvane {

QList<ChartData> ChartData::chartData(const QList<RewardRow>& rows) {
    QList<ChartData> bars;
    QHash<QString, qsizetype> indexOfDay;
    for (const RewardRow& row : rows) {
        const QString key = row.completeAt.toLocalTime().toString(QStringLiteral("dd-MM"));
        auto found = indexOfDay.constFind(key);
        if (found == indexOfDay.constEnd()) {
            found = indexOfDay.insert(key, bars.size());
            bars.append(ChartData{key, 0.0, 0, 0});
        }
        bars[*found].nodeReward += row.reward;
    }
    return bars;
}

double ChartData::maxTotal(const QList<ChartData>& bars) {
    Q_ASSERT(!bars.isEmpty());
    double max = bars.first().total();
    for (const ChartData& bar : bars) {
        max = std::max(max, bar.total());
    }
    return max;
}

QList<QList<RowData>> getData(const QList<ChartData>& bars) {
    QList<QList<RowData>> data;
    data.reserve(bars.size());
    for (const ChartData& bar : bars) {
        QList<RowData> segments = {
            {bar.nodeReward, palette::nodeSeries},
            {bar.referralReward, palette::referralSeries},
            {bar.bonusReward, palette::bonusSeries},
        };
        std::stable_sort(segments.begin(), segments.end(),
                         [](const RowData& a, const RowData& b) { return a.value < b.value; });
        data.append(segments);
    }
    return data;
}

QList<BarGroup> formatData(const QList<ChartData>& bars) {
    const QList<QList<RowData>> data = getData(bars);
    QList<BarGroup> groups;
    groups.reserve(bars.size());
    for (qsizetype i = 0; i < bars.size(); ++i) {
        const double total = bars.at(i).total();
        const QList<RowData>& rows = data.at(i);
        BarRod rod;
        rod.toY = total;
        const double first = rows.at(0).value;
        const double second = first + rows.at(1).value;
        rod.segments = {
            {0, first, rows.at(0).color},
            {first, second, rows.at(1).color},
            {second, total, rows.at(2).color},
        };
        groups.append(BarGroup{static_cast<int>(i), rod, true});
    }
    return groups;
}

QString formatNumber(double value) {
    if (value <= 0) {
        return QString();
    }
    if (std::isnan(value) || value < 1000) {
        return fixedDecimals(value, 2);
    }
    const double thousands = value / 1000;
    const QString twoDecimals = fixedDecimals(thousands, 2);
    const qsizetype point = twoDecimals.indexOf(u'.');
    if (point >= 0 && twoDecimals.at(point + 1) == u'0') {
        return twoDecimals + u'k';
    }
    if (thousands == std::floor(thousands)) {
        return fixedDecimals(thousands, 0) + u'k';
    }
    return fixedDecimals(thousands, 1) + u'k';
}

QString bottomTitles(const QList<ChartData>& bars, double value) {
    if (!(value >= 0) || value >= static_cast<double>(bars.size()) || value != std::floor(value)) {
        return QString();
    }
    return bars.at(static_cast<qsizetype>(value)).label;
}

} // namespace norvane
