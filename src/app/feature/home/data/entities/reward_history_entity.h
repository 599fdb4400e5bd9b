#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>

namespace norvane {

// One row of the reward history: a reward record of the node canister, or a
// placeholder for a day without one. Instants are kept in microseconds since the Unix
// epoch, the precision the rows are read with.
struct RewardHistoryEntity {
    qint64 completeAtMicros = 0;
    qint64 assignedAtMicros = 0;
    double reward = 0;
    QString jobType;
    QString jobID;
    QString userPrincipalId;
    QString state;
    QString target;

    bool operator==(const RewardHistoryEntity&) const = default;

    // As local date-times (to the millisecond).
    QDateTime completeAt() const;
    QDateTime assignedAt() const;

    // A day without a reward: the day's instant, reward 0 and "-" texts.
    static RewardHistoryEntity placeholder(const QDateTime& day, const QString& principalId);

    // The record's JSON form, as the Candid answer reads in JSON: "completeAt" and
    // "assignedAt" integer nanoseconds, either JSON integers or decimal texts (the form
    // of integers beyond 32 bits), anything else fails with "Invalid timestamp type: "
    // and the value; nanoseconds become microseconds by integer division by 1000.
    // "reward" any number, the rest texts. Throws NorvaneError.
    static RewardHistoryEntity fromJson(const QJsonObject& json);
    // The same keys; instants as nanoseconds (microseconds × 1000).
    QByteArray toJson() const;

    // What the reward views read: "completeAt" (a date-time), "reward", "jobID", "state",
    // "jobType", "target".
    QVariantMap toVariantMap() const;
};

// Nanoseconds since the epoch, from a JSON integer or a decimal text, as microseconds.
// Throws NorvaneError ("Invalid timestamp type: <value>") for any other value, and for
// instants outside the years a date-time can hold.
qint64 timestampMicros(const QJsonValue& nanoseconds);

} // namespace norvane
