#pragma once

#include "feature/home/presentation/widgets/reward_row.h"

#include <QStringList>

namespace norvane {

// The reward history table: one row of four texts per history row, newest first:
// the local completion time ("dd.MM.yyyy HH:mm:ss"), the job id, the reward with three
// decimals and the state with only its first character in upper case.
QList<QStringList> rewardHistoryRows(const QList<RewardRow>& rows);

// "COMPLETED" and "completed" read "Completed"; "" stays "".
QString capitalizedState(const QString& state);

} // namespace norvane
