#pragma once

#include "feature/home/presentation/widgets/reward_row.h"

#include <QList>
#include <QRgb>
#include <QString>

namespace norvane {

// One bar of the reward chart: the rewards of one day.
struct ChartData {
    QString label; // "dd-MM" of the local day
    double nodeReward = 0;
    double referralReward = 0;
    double bonusReward = 0;

    double total() const { return nodeReward + referralReward + bonusReward; }
    bool operator==(const ChartData&) const = default;

    // One bar per local day, in the order the days first appear in `rows`.
    static QList<ChartData> chartData(const QList<RewardRow>& rows);
    // The largest bar total; `bars` must not be empty.
    static double maxTotal(const QList<ChartData>& bars);
};

// One segment of a stacked bar.
struct RowData {
    double value = 0;
    QRgb color = 0;
    bool operator==(const RowData&) const = default;
};

struct BarSegment {
    double fromY = 0;
    double toY = 0;
    QRgb color = 0;
    bool operator==(const BarSegment&) const = default;
};

struct BarRod {
    double toY = 0;
    double width = 20;
    double radius = 4;
    QList<BarSegment> segments;
};

struct BarGroup {
    int x = 0;
    BarRod rod;
    bool showLabel = true;
};

// The three segments of each bar (node, referral, bonus), smallest value first.
QList<QList<RowData>> getData(const QList<ChartData>& bars);
// The chart's bar groups: group i at x = i, one rod as tall as the bar's total with
// its segments stacked from 0.
QList<BarGroup> formatData(const QList<ChartData>& bars);
// The number above a bar: "" for totals not above 0, two decimals below 1000,
// thousands with "k" from 1000 on (1.05k, 1.5k, 2.00k).
QString formatNumber(double value);
// The day label under the bar at `value`, "" where there is none.
QString bottomTitles(const QList<ChartData>& bars, double value);

} // namespace norvane
