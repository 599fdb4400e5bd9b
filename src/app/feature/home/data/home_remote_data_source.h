#pragma once

#include "feature/home/data/entities/speed_test_server.h"
#include "feature/home/data/entities/user_data_entity.h"

#include "core/async/task.h"
#include <QList>
#include <QString>

namespace norvane {

class Network;

// The account summary and the speed-test service, over the HTTP client. Operations
// throw; the repository turns failures into results.
class HomeRemoteDataSource {
public:
    explicit HomeRemoteDataSource(Network* network);
    HomeRemoteDataSource(Network* network, QString speedTestServersUrl);

    // GET "/getUserData" on the node canister's HTTP interface; the client sends the
    // principal as "Authorization".
    QCoro::Task<UserDataEntity> getUserData();
    // The speed-test service's server list (a JSON array of server records).
    QCoro::Task<QList<SpeedTestServer>> getSpeedTestServerList();
    // Milliseconds of one complete GET of the host's root through the client, 0 when it
    // fails (the failure is logged).
    QCoro::Task<int> getSpeedTestPing(QString host);

    // The host with "https://" in front unless it names http:// or https:// itself.
    static QString pingUrl(const QString& host);

private:
    Network* _network;
    QString _speedTestServersUrl;
};

} // namespace norvane
