#include "feature/widgets/formats.h"

#include "feature/dashboard/dashboard_texts.h"
#include "feature/home/presentation/widgets/chart_data.h"
#include "feature/home/presentation/widgets/reward_history_rows.h"
#include "feature/ledger/task_kind_words.h"
#include "feature/widgets/app_version_line.h"
#include "feature/widgets/norvane_points_format.h"

namespace norvane {

QString Formats::points(double value) {
    return formatNorvanePoints(value);
}

QString Formats::chartNumber(double value) {
    return formatNumber(value);
}

QString Formats::speed(double megabitsPerSecond) {
    return speedText(megabitsPerSecond);
}

QString Formats::ping(int milliseconds) {
    return pingText(milliseconds);
}

QString Formats::uptime(double seconds) {
    return uptimeText(static_cast<qint64>(seconds));
}

QString Formats::uptimeInWords(double seconds) {
    return uptimeWords(static_cast<qint64>(seconds));
}

QString Formats::taskKind(const QString& kind) {
    return taskKindInWords(kind);
}

QVariantList Formats::historyRows(const QVariantList& histories) {
    QVariantList rows;
    const QList<QStringList> table = rewardHistoryRows(RewardRow::fromVariantList(histories));
    for (const QStringList& row : table) {
        rows.append(QVariant(row));
    }
    return rows;
}

QString Formats::versionLine() {
    return currentAppVersionLine();
}

} // namespace norvane
