#pragma once

#include "feature/ledger/task_outcome.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace norvane {

// One task of the activity ledger. `key` names the task for later updates; `id`
// orders the rows (given by the ledger when the row is written).
struct LedgerEntry {
    qint64 id = 0;
    QString key;
    QString kind;
    QString address;
    QDateTime receivedAt;
    std::optional<QDateTime> finishedAt;
    TaskOutcome outcome = TaskOutcome::received;
    QString reason;
    std::optional<qint64> resultBytes;
    QString fileId;
    std::optional<double> reward;
    QString recordTx;
    QString mintTx;
    // From the task's acceptance to its result (or to giving it up).
    std::optional<qint64> scrapeMs;

    bool operator==(const LedgerEntry&) const = default;
};

// What an update of a row changes; fields not given keep their value. A reward is
// added to the one already there: a result rewarded twice earned both.
struct LedgerChanges {
    std::optional<TaskOutcome> outcome{};
    std::optional<QDateTime> finishedAt{};
    std::optional<QString> reason{};
    std::optional<qint64> resultBytes{};
    std::optional<QString> fileId{};
    std::optional<double> addReward{};
    std::optional<QString> recordTx{};
    std::optional<QString> mintTx{};
    std::optional<qint64> scrapeMs{};
};

// How often one reason ended a task.
struct ReasonCount {
    QString reason;
    int count = 0;

    bool operator==(const ReasonCount&) const = default;
};

// The tasks of one local day, by where they ended up. `delivered` counts every task
// whose result was announced (rewarded or not); `failed` counts those abandoned or
// whose upload or on-chain recording failed.
struct DayCounts {
    QDate day;
    int received = 0;
    int delivered = 0;
    int rewarded = 0;
    int dropped = 0;
    int failed = 0;
    // The most frequent reasons of dropped and failed tasks, most frequent first.
    QList<ReasonCount> topReasons;

    bool operator==(const DayCounts&) const = default;
};

} // namespace norvane
