#include "core/network/network.h"

namespace norvane {

Network::Network(SecureStorage* storage)
    : _storage(storage) {}

QCoro::Task<void> Network::initialize() {
    co_return;
}

} // namespace norvane
