#include "feature/home/data/home_remote_data_source.h"

#include "core/env/env.h"
#include "core/error/norvane_error.h"
#include "core/logger/log.h"
#include "core/network/network.h"

#include <QElapsedTimer>

namespace norvane {

HomeRemoteDataSource::HomeRemoteDataSource(Network* network)
    : HomeRemoteDataSource(network, appEnv().speedTestServersUrl()) {}

HomeRemoteDataSource::HomeRemoteDataSource(Network* network, QString speedTestServersUrl)
    : _network(network)
    , _speedTestServersUrl(std::move(speedTestServersUrl)) {}

QCoro::Task<UserDataEntity> HomeRemoteDataSource::getUserData() {
    const HttpResponse response = co_await _network->get(QStringLiteral("/getUserData"));
    if (!response.data.isObject()) {
        throw NorvaneError(QStringLiteral("The account summary is not a JSON object"));
    }
    co_return UserDataEntity::fromJson(response.data.toObject());
}

QCoro::Task<QList<SpeedTestServer>> HomeRemoteDataSource::getSpeedTestServerList() {
    const HttpResponse response = co_await _network->get(_speedTestServersUrl);
    co_return ServerUtil::fromJsonList(response.data);
}

QString HomeRemoteDataSource::pingUrl(const QString& host) {
    const bool hasScheme = host.startsWith(u"http://") || host.startsWith(u"https://");
    return hasScheme ? host : u"https://" % host;
}

QCoro::Task<int> HomeRemoteDataSource::getSpeedTestPing(QString host) {
    try {
        QElapsedTimer stopwatch;
        stopwatch.start();
        co_await _network->get(pingUrl(host));
        co_return static_cast<int>(stopwatch.elapsed());
    } catch (const std::exception& e) {
        Log::error(QStringLiteral("Failed to Get Internet Ping ") % errorText(e), errorTrace(e));
    }
    co_return 0;
}

} // namespace norvane
