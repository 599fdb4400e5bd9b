#pragma once

#include "feature/home/domain/home_repository.h"

namespace norvane {

class HomeRemoteDataSource;

// Turns the data source's failures into results: a failure of the HTTP client becomes
// NetworkError::fromNetwork with its own message, anything else fromUnknown.
class HomeRepositoryImpl final : public HomeRepository {
public:
    explicit HomeRepositoryImpl(HomeRemoteDataSource* remoteDataSource)
        : _remoteDataSource(remoteDataSource) {}

    QCoro::Task<Either<NetworkError, UserDataEntity>> getUserData() override;
    QCoro::Task<Either<NetworkError, QList<SpeedTestServer>>> getSpeedTestServer() override;
    QCoro::Task<int> getSpeedTestPing(QString host) override;

private:
    HomeRemoteDataSource* _remoteDataSource;
};

} // namespace norvane
