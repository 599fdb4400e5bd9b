/*
 * Prepares the devnet and asks its gateway questions as JSON commands sent through fault().
 * gatewayState sends the action "list", and registeredConnections counts the registered entries in
 * that answer.
 */
#include "host_devnet.h"

#include <QJsonArray>
#include <QJsonDocument>

using norvane::test::DevnetProcess;

QStringList wholeNodeDevnet() {
    return {QStringLiteral("x"),        QStringLiteral("speedtest"), QStringLiteral("evm"),
            QStringLiteral("postgres"), QStringLiteral("replica"),   QStringLiteral("gateway"),
            QStringLiteral("faults")};
}

QString startDevnetForSignIn(DevnetProcess& devnet) {
    devnet.setSetting(QStringLiteral("DEVNET_OPEN_ACCOUNTS"), QStringLiteral("1"));
    // 600000 ms is ten minutes; both settings are made before start().
    devnet.setSetting(QStringLiteral("DEVNET_TASK_INTERVAL_MS"), QStringLiteral("600000"));
    return devnet.start();
}

QJsonObject gatewayCommand(const DevnetProcess& devnet, const QJsonObject& command) {
    // An answer that is not a JSON object becomes an empty one, which registeredConnections counts
    // as 0.
    return QJsonDocument::fromJson(devnet.fault(QStringLiteral("gateway"), command)).object();
}

QJsonObject gatewayState(const DevnetProcess& devnet) {
    return gatewayCommand(devnet, {{QStringLiteral("action"), QStringLiteral("list")}});
}

int registeredConnections(const DevnetProcess& devnet) {
    int count = 0;
    for (const QJsonValue& connection : gatewayState(devnet)[u"connections"].toArray()) {
        count += connection[u"registered"].toBool() ? 1 : 0;
    }
    return count;
}
