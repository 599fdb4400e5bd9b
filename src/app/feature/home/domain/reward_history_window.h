#pragma once

#include "feature/home/data/entities/reward_history_entity.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>

namespace norvane {

// The reward history shown for the last 30 days, built from the node canister's rows:
// rows strictly after now − 30 days and strictly before now + 1 day are kept (all of
// them, several on one day included); every day from the oldest kept row up to today
// without a reward gets a placeholder row; the list is sorted by completion, oldest
// first. Empty when no row is kept.
QList<RewardHistoryEntity> rewardHistoryWindow(const QList<RewardHistoryEntity>& rows,
                                               const QDateTime& now, const QString& principalId);

// The rows of a `getUserRewardHistory` answer in its JSON form ({"ok": [records]} or
// {"err": text}): the records of a non-empty "ok" list, else none. Throws NorvaneError
// for a record that cannot be read.
QList<RewardHistoryEntity> rewardRowsFromAnswer(const QJsonValue& answer);

// The history is never empty: a single placeholder row for the present moment.
QList<RewardHistoryEntity> createDefaultReward(const QString& principalId, const QDateTime& now);

// The whole reading of an answer: its rows, the 30-day window, and the default row when
// nothing is left. Throws like rewardRowsFromAnswer.
QList<RewardHistoryEntity> rewardHistoryFromAnswer(const QJsonValue& answer, const QDateTime& now,
                                                   const QString& principalId);

} // namespace norvane
