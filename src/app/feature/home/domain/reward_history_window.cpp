#include "feature/home/domain/reward_history_window.h"

#include "core/error/norvane_error.h"
#include "feature/utils/date_utils.h"

#include <QJsonArray>
#include <QSet>
#include <algorithm>

namespace norvane {

namespace {

constexpr qint64 microsPerSecond = 1'000'000;
constexpr qint64 daySeconds = 86'400;
constexpr qint64 windowSeconds = 2'592'000; // 30 days

qint64 micros(const QDateTime& dateTime) {
    return dateTime.toMSecsSinceEpoch() * 1000;
}

} // namespace

QList<RewardHistoryEntity> rewardHistoryWindow(const QList<RewardHistoryEntity>& rows,
                                               const QDateTime& now, const QString& principalId) {
    const qint64 nowMicros = micros(now);
    const qint64 startMicros = nowMicros - windowSeconds * microsPerSecond;
    const qint64 endMicros = nowMicros + daySeconds * microsPerSecond;

    QList<RewardHistoryEntity> history;
    for (const auto& row : rows) {
        if (row.completeAtMicros > startMicros && row.completeAtMicros < endMicros) {
            history.append(row);
        }
    }
    if (history.isEmpty()) {
        return history;
    }
    const qint64 oldest =
        std::min_element(history.cbegin(), history.cend(), [](const auto& a, const auto& b) {
            return a.completeAtMicros < b.completeAtMicros;
        })->completeAtMicros;
    const qint64 baseMicros = std::max(oldest, startMicros);

    QSet<QString> daysWithReward;
    for (const auto& row : history) {
        daysWithReward.insert(normalizeDate(row.completeAt()));
    }
    // Whole days from base to now, truncated toward zero; none when base is ahead.
    const qint64 days = (nowMicros - baseMicros) / (daySeconds * microsPerSecond);
    for (qint64 i = 0; i <= days; ++i) {
        const QDateTime day = now.addSecs(-i * daySeconds);
        if (!daysWithReward.contains(normalizeDate(day))) {
            history.append(RewardHistoryEntity::placeholder(day, principalId));
        }
    }
    std::stable_sort(history.begin(), history.end(), [](const auto& a, const auto& b) {
        return a.completeAtMicros < b.completeAtMicros;
    });
    return history;
}

QList<RewardHistoryEntity> rewardRowsFromAnswer(const QJsonValue& answer) {
    const QJsonValue ok = answer.toObject().value(QStringLiteral("ok"));
    QList<RewardHistoryEntity> rows;
    if (!ok.isArray()) {
        return rows;
    }
    const QJsonArray records = ok.toArray();
    for (const auto& record : records) {
        if (!record.isObject()) {
            throw NorvaneError(QStringLiteral("A reward record is not a record"));
        }
        rows.append(RewardHistoryEntity::fromJson(record.toObject()));
    }
    return rows;
}

QList<RewardHistoryEntity> createDefaultReward(const QString& principalId, const QDateTime& now) {
    return {RewardHistoryEntity::placeholder(now, principalId)};
}

QList<RewardHistoryEntity> rewardHistoryFromAnswer(const QJsonValue& answer, const QDateTime& now,
                                                   const QString& principalId) {
    QList<RewardHistoryEntity> history =
        rewardHistoryWindow(rewardRowsFromAnswer(answer), now, principalId);
    return history.isEmpty() ? createDefaultReward(principalId, now) : history;
}

} // namespace norvane
