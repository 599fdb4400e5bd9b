#pragma once

#include "core/network/either.h"
#include "core/network/network_error.h"
#include "feature/home/data/entities/speed_test_server.h"
#include "feature/home/data/entities/user_data_entity.h"

#include "core/async/task.h"
#include <QList>

namespace norvane {

// Account data and the speed-test service, as two-way results.
class HomeRepository {
public:
    virtual ~HomeRepository() = default;

    virtual QCoro::Task<Either<NetworkError, UserDataEntity>> getUserData() = 0;
    virtual QCoro::Task<Either<NetworkError, QList<SpeedTestServer>>> getSpeedTestServer() = 0;
    // Milliseconds, 0 when the ping failed.
    virtual QCoro::Task<int> getSpeedTestPing(QString host) = 0;
};

} // namespace norvane
