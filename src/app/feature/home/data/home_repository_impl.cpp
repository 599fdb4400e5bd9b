#include "feature/home/data/home_repository_impl.h"

#include "core/error/norvane_error.h"
#include "core/network/network_exception.h"
#include "feature/home/data/home_remote_data_source.h"

namespace norvane {

namespace {

// The failure of a caught exception, as the repositories report it.
NetworkError failureOf(std::exception_ptr caught) {
    try {
        std::rethrow_exception(caught);
    } catch (const NetworkException& e) {
        return NetworkError::fromNetwork(e, e.message(), errorTrace(e));
    } catch (const std::exception& e) {
        return NetworkError::fromUnknown(e, errorTrace(e));
    } catch (...) {
        return NetworkError::fromUnknown(std::runtime_error("Unknown error"), currentStackTrace());
    }
}

} // namespace

QCoro::Task<Either<NetworkError, UserDataEntity>> HomeRepositoryImpl::getUserData() {
    using Result = Either<NetworkError, UserDataEntity>;
    std::exception_ptr caught;
    try {
        UserDataEntity entity = co_await _remoteDataSource->getUserData();
        co_return Result::right(std::move(entity));
    } catch (...) {
        caught = std::current_exception();
    }
    co_return Result::left(failureOf(caught));
}

QCoro::Task<Either<NetworkError, QList<SpeedTestServer>>> HomeRepositoryImpl::getSpeedTestServer() {
    using Result = Either<NetworkError, QList<SpeedTestServer>>;
    std::exception_ptr caught;
    try {
        QList<SpeedTestServer> servers = co_await _remoteDataSource->getSpeedTestServerList();
        co_return Result::right(std::move(servers));
    } catch (...) {
        caught = std::current_exception();
    }
    co_return Result::left(failureOf(caught));
}

QCoro::Task<int> HomeRepositoryImpl::getSpeedTestPing(QString host) {
    const int ping = co_await _remoteDataSource->getSpeedTestPing(std::move(host));
    co_return ping;
}

} // namespace norvane
