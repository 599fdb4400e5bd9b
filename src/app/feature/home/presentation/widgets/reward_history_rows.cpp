#include "feature/home/presentation/widgets/reward_history_rows.h"

#include "feature/widgets/fixed_decimals.h"

#include <algorithm>

namespace norvane {

QString capitalizedState(const QString& state) {
    if (state.isEmpty()) {
        return state;
    }
    return state.left(1).toUpper() + state.mid(1).toLower();
}

QList<QStringList> rewardHistoryRows(const QList<RewardRow>& rows) {
    QList<RewardRow> newestFirst = rows;
    std::stable_sort(
        newestFirst.begin(), newestFirst.end(),
        [](const RewardRow& a, const RewardRow& b) { return a.completeAt > b.completeAt; });
    QList<QStringList> table;
    table.reserve(newestFirst.size());
    for (const RewardRow& row : newestFirst) {
        table.append({
            row.completeAt.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")),
            row.jobID,
            fixedDecimals(row.reward, 3),
            capitalizedState(row.state),
        });
    }
    return table;
}

} // namespace norvane
