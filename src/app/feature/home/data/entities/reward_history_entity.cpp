#include "feature/home/data/entities/reward_history_entity.h"

#include "core/error/norvane_error.h"
#include "feature/home/data/entities/json_reading.h"

#include <QRegularExpression>
#include <limits>

namespace norvane {

namespace {

constexpr QStringView record = u"A reward record";
// ±100,000,000 days around the epoch, the range of a date-time (8.64e18 µs).
constexpr qint64 maxMicros = 8'640'000'000'000'000'000LL;

[[noreturn]] void invalidTimestamp(const QJsonValue& value) {
    throw NorvaneError(u"Invalid timestamp type: " % json::jsonText(value));
}

// Whole microseconds of a decimal nanosecond count (truncated toward zero).
qint64 microsFromDecimal(const QString& digits, const QJsonValue& original) {
    const bool negative = digits.startsWith(u'-');
    const bool signedText = negative || digits.startsWith(u'+');
    const QStringView magnitude = QStringView(digits).mid(signedText ? 1 : 0);
    // Dropping the last three digits divides by 1000, truncating toward zero.
    const QStringView micros = magnitude.size() > 3 ? magnitude.chopped(3) : QStringView(u"0");
    bool ok = false;
    const qint64 value = micros.toLongLong(&ok);
    if (!ok || value > maxMicros) {
        throw NorvaneError(u"Invalid timestamp value: " % json::jsonText(original));
    }
    return negative ? -value : value;
}

} // namespace

qint64 timestampMicros(const QJsonValue& nanoseconds) {
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    if (nanoseconds.isString() && integer.match(nanoseconds.toString()).hasMatch()) {
        return microsFromDecimal(nanoseconds.toString(), nanoseconds);
    }
    if (nanoseconds.isDouble()) {
        // Integers that fit 64 bits arrive exactly; anything fractional is no timestamp.
        const qint64 sentinel = std::numeric_limits<qint64>::min();
        const qint64 exact = nanoseconds.toInteger(sentinel);
        if (exact != sentinel) {
            return exact / 1000;
        }
    }
    invalidTimestamp(nanoseconds);
}

QDateTime RewardHistoryEntity::completeAt() const {
    return QDateTime::fromMSecsSinceEpoch(completeAtMicros / 1000);
}

QDateTime RewardHistoryEntity::assignedAt() const {
    return QDateTime::fromMSecsSinceEpoch(assignedAtMicros / 1000);
}

RewardHistoryEntity RewardHistoryEntity::placeholder(const QDateTime& day,
                                                     const QString& principalId) {
    const qint64 micros = day.toMSecsSinceEpoch() * 1000;
    const QString none = QStringLiteral("-");
    return RewardHistoryEntity{micros, micros, 0, none, none, principalId, none, none};
}

RewardHistoryEntity RewardHistoryEntity::fromJson(const QJsonObject& json) {
    return RewardHistoryEntity{
        timestampMicros(json.value(QStringLiteral("completeAt"))),
        timestampMicros(json.value(QStringLiteral("assignedAt"))),
        json::requiredNumber(json, QStringLiteral("reward"), record),
        json::requiredText(json, QStringLiteral("jobType"), record),
        json::requiredText(json, QStringLiteral("jobID"), record),
        json::requiredText(json, QStringLiteral("user_principal_id"), record),
        json::requiredText(json, QStringLiteral("state"), record),
        json::requiredText(json, QStringLiteral("target"), record),
    };
}

QByteArray RewardHistoryEntity::toJson() const {
    // Microseconds × 1000 in decimal: the digits followed by three zeros (the product
    // can exceed 64 bits).
    const auto nanos = [](qint64 micros) {
        return micros == 0 ? QStringLiteral("0") : QString(QString::number(micros) % u"000");
    };
    const QString text = u"{\"completeAt\":" % nanos(completeAtMicros) % u",\"assignedAt\":" %
                         nanos(assignedAtMicros) % u",\"reward\":" % json::jsonText(reward) %
                         u",\"jobType\":" % json::jsonText(jobType) % u",\"jobID\":" %
                         json::jsonText(jobID) % u",\"user_principal_id\":" %
                         json::jsonText(userPrincipalId) % u",\"state\":" % json::jsonText(state) %
                         u",\"target\":" % json::jsonText(target) % u'}';
    return text.toUtf8();
}

QVariantMap RewardHistoryEntity::toVariantMap() const {
    return {
        {QStringLiteral("completeAt"), completeAt()},
        {QStringLiteral("reward"), reward},
        {QStringLiteral("jobID"), jobID},
        {QStringLiteral("state"), state},
        {QStringLiteral("jobType"), jobType},
        {QStringLiteral("target"), target},
    };
}

} // namespace norvane
