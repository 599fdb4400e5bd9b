#include "feature/home/presentation/widgets/reward_row.h"

#include <QJSValue>
#include <QVariantMap>

namespace norvane {

namespace {

QDateTime dateTimeOf(const QVariant& value) {
    if (value.metaType().id() == QMetaType::QDateTime) {
        return value.toDateTime();
    }
    if (value.metaType().id() == QMetaType::QDate) {
        return value.toDate().startOfDay();
    }
    bool isNumber = false;
    const double milliseconds = value.toDouble(&isNumber);
    if (isNumber && value.metaType().id() != QMetaType::QString) {
        return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(milliseconds));
    }
    return value.toDateTime();
}

} // namespace

RewardRow RewardRow::fromVariant(const QVariant& value) {
    QVariantMap map = value.toMap();
    if (map.isEmpty() && value.canConvert<QJSValue>()) {
        map = value.value<QJSValue>().toVariant().toMap();
    }
    RewardRow row;
    row.completeAt = dateTimeOf(map.value(QStringLiteral("completeAt")));
    row.reward = map.value(QStringLiteral("reward")).toDouble();
    row.jobID = map.value(QStringLiteral("jobID")).toString();
    row.state = map.value(QStringLiteral("state")).toString();
    return row;
}

QList<RewardRow> RewardRow::fromVariantList(const QVariantList& values) {
    QList<RewardRow> rows;
    rows.reserve(values.size());
    for (const QVariant& value : values) {
        rows.append(fromVariant(value));
    }
    return rows;
}

} // namespace norvane
