#pragma once

#include "core/async/task.h"
#include <QNetworkAccessManager>

namespace norvane {

class SecureStorage;

// The HTTP client: base URL, interceptors and error mapping come with the account
// data work; composition only needs it created and initialised.
class Network {
public:
    explicit Network(SecureStorage* storage);

    QCoro::Task<void> initialize();
    QNetworkAccessManager& manager() { return _manager; }

private:
    SecureStorage* _storage;
    QNetworkAccessManager _manager;
};

} // namespace norvane
