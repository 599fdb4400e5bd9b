#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

namespace norvane {

// What the reward views read of one reward history row.
struct RewardRow {
    QDateTime completeAt;
    double reward = 0;
    QString jobID;
    QString state;

    // From a row as the screens receive it: a map (or object) with "completeAt" (a
    // date-time, or milliseconds since the epoch), "reward", "jobID" and "state".
    static RewardRow fromVariant(const QVariant& value);
    static QList<RewardRow> fromVariantList(const QVariantList& values);
};

} // namespace norvane
