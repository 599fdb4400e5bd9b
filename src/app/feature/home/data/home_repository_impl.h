#pragma once

#include "feature/home/domain/home_repository.h"

namespace norvane {

class HomeRemoteDataSource;

class HomeRepositoryImpl final : public HomeRepository {
public:
    explicit HomeRepositoryImpl(HomeRemoteDataSource* remoteDataSource)
        : _remoteDataSource(remoteDataSource) {}

private:
    [[maybe_unused]] HomeRemoteDataSource* _remoteDataSource;
};

} // namespace norvane
