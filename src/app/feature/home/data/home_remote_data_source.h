#pragma once

namespace norvane {

class Network;

// Account data and reward history from the network (filled in with that work).
class HomeRemoteDataSource {
public:
    explicit HomeRemoteDataSource(Network* network)
        : _network(network) {}

private:
    [[maybe_unused]] Network* _network;
};

} // namespace norvane
