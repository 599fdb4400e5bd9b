#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

namespace norvane {

// One server of the speed-test service's list. Only `host` (the ping target) and `url`
// (the base of the test files) are used; the rest is read to check the record.
struct SpeedTestServer {
    qint64 id = 0;
    QString name;
    QString country;
    QString sponsor;
    QString host;
    QString url;
    std::optional<double> lat;
    std::optional<double> lon;
    std::optional<double> distance;

    bool operator==(const SpeedTestServer&) const = default;
};

// Reads the speed-test service's server list.
class ServerUtil {
public:
    // Texts default when absent or null ("id" "0", "lat"/"lon" "0", the rest ""); "id"
    // must then read as an integer; "lat"/"lon" that do not read as numbers give none.
    // A value of another JSON type than its key wants throws NorvaneError.
    static SpeedTestServer fromJson(const QJsonObject& json);
    // A JSON array of such records, in order; anything else throws NorvaneError.
    static QList<SpeedTestServer> fromJsonList(const QJsonValue& json);
};

} // namespace norvane
