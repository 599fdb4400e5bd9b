#include "feature/home/data/entities/speed_test_server.h"

#include "core/error/norvane_error.h"
#include "feature/home/data/entities/json_reading.h"

#include <QJsonArray>
#include <cmath>

namespace norvane {

namespace {

constexpr QStringView record = u"A speed-test server";

std::optional<double> lenientReal(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

} // namespace

SpeedTestServer ServerUtil::fromJson(const QJsonObject& json) {
    SpeedTestServer server;
    const QString id = json::optionalText(json, QStringLiteral("id"), record, QStringLiteral("0"));
    bool ok = false;
    server.id = id.trimmed().toLongLong(&ok);
    if (!ok) {
        throw NorvaneError(u"A speed-test server's \"id\" is not an integer: " % id);
    }
    server.name = json::optionalText(json, QStringLiteral("name"), record, {});
    server.country = json::optionalText(json, QStringLiteral("country"), record, {});
    server.sponsor = json::optionalText(json, QStringLiteral("sponsor"), record, {});
    server.host = json::optionalText(json, QStringLiteral("host"), record, {});
    server.url = json::optionalText(json, QStringLiteral("url"), record, {});
    server.lat =
        lenientReal(json::optionalText(json, QStringLiteral("lat"), record, QStringLiteral("0")));
    server.lon =
        lenientReal(json::optionalText(json, QStringLiteral("lon"), record, QStringLiteral("0")));
    const QJsonValue distance = json.value(QStringLiteral("distance"));
    if (!distance.isUndefined() && !distance.isNull()) {
        if (!distance.isDouble()) {
            throw NorvaneError(u"A speed-test server's \"distance\" is not a number: " %
                               json::jsonText(distance));
        }
        server.distance = distance.toDouble();
    }
    return server;
}

QList<SpeedTestServer> ServerUtil::fromJsonList(const QJsonValue& json) {
    if (!json.isArray()) {
        throw NorvaneError(u"The speed-test server list is not a list: " %
                           json::jsonText(json).left(200));
    }
    QList<SpeedTestServer> servers;
    const QJsonArray records = json.toArray();
    for (const auto& entry : records) {
        if (!entry.isObject()) {
            throw NorvaneError(u"A speed-test server is not a record: " %
                               json::jsonText(entry).left(200));
        }
        servers.append(fromJson(entry.toObject()));
    }
    return servers;
}

} // namespace norvane
