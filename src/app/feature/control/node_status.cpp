/*
 * Turns a phase into its word and a snapshot of the session and node into the JSON object of the
 * status. The same words appear in the answers to a node switch, so changing one changes both.
 * Keys stay in the object when a value is unknown and hold null, so a reader can rely on finding
 * them.
 */
#include "feature/control/node_status.h"

#include "feature/app/presentation/cubit/app_state.h"
#include "feature/home/presentation/cubit/home_state.h"

namespace norvane {

QString textForm(NodePhase phase) {
    switch (phase) {
    case NodePhase::Off:
        return QStringLiteral("off");
    case NodePhase::Connecting:
        return QStringLiteral("connecting");
    case NodePhase::On:
        return QStringLiteral("on");
    case NodePhase::Offline:
        return QStringLiteral("offline");
    case NodePhase::Reconnecting:
        return QStringLiteral("reconnecting");
    }
    // Only a value outside the enumeration gets here. Without a default case, compilers can warn
    // when a new phase has no word.
    return {};
}

QJsonObject NodeStatus::toJson() const {
    const auto& account = node.userDataEntity;
    QJsonValue lastTaskValue(QJsonValue::Null);
    if (lastTask) {
        // The time is converted to UTC before formatting, so the text ends in "Z" whatever zone
        // the source used.
        lastTaskValue = QJsonObject{
            {QStringLiteral("type"), lastTask->type},
            {QStringLiteral("finishedAt"),
             lastTask->finishedAt.toUTC().toString(Qt::ISODateWithMs)},
            {QStringLiteral("outcome"), lastTask->outcome},
        };
    }
    // Balance and earnings come from the same account data and turn null together. updatePending
    // is derived from updateVersion, so the two cannot disagree. retryInSeconds is tested for
    // presence, not for zero: an attempt running now gives 0, and no retry gives null.
    return QJsonObject{
        {QStringLiteral("signedIn"), session.isLoggedIn},
        {QStringLiteral("principal"),
         session.iid ? QJsonValue(session.iid->principalId) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("node"), textForm(phase)},
        {QStringLiteral("scraping"), node.isScraping},
        {QStringLiteral("balance"),
         account ? QJsonValue(account->balance) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("todaysEarnings"),
         account ? QJsonValue(account->todaysEarnings) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("lastTask"), lastTaskValue},
        {QStringLiteral("uptimeSeconds"), uptimeSeconds},
        {QStringLiteral("version"), version},
        {QStringLiteral("updatePending"), !updateVersion.isEmpty()},
        {QStringLiteral("updateVersion"),
         updateVersion.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(updateVersion)},
        {QStringLiteral("owedMints"), owedMints},
        {QStringLiteral("retryInSeconds"),
         retryInSeconds ? QJsonValue(*retryInSeconds) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("lastError"),
         lastError.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(lastError)},
        {QStringLiteral("statusLine"),
         statusLine.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(statusLine)},
    };
}

} // namespace norvane
