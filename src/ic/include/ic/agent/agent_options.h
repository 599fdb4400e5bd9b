#pragma once

#include "ic/identity/identity.h"

#include <QByteArray>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace ic {

struct AgentTimings {
    // ingress_expiry is now + this, rounded down to the minute (or second when close).
    std::chrono::milliseconds ingressExpiryDelta = std::chrono::minutes(5);
    // Status polling: jittered exponential backoff within a total bound.
    std::chrono::milliseconds firstPollDelay = std::chrono::milliseconds(500);
    std::chrono::milliseconds maxPollDelay = std::chrono::seconds(5);
    std::chrono::milliseconds pollTimeout = std::chrono::minutes(5);
    // Retries of a request answered 429 or 503 (and nothing else).
    int maxRetries = 3;
    std::chrono::milliseconds firstRetryDelay = std::chrono::milliseconds(500);
    std::chrono::milliseconds requestTimeout = std::chrono::seconds(60);
    // Accepted age of a certificate.
    std::chrono::milliseconds certificateMaxAge = std::chrono::minutes(5);
};

struct AgentOptions {
    QUrl host;                                // http://... (local network) or https://...
    QByteArray rootKey;                       // DER BLS12-381 key that certificates must chain to
    std::shared_ptr<const Identity> identity; // anonymous when empty
    QNetworkAccessManager* network = nullptr; // not owned; the agent makes its own when empty
    AgentTimings timings;
    std::function<qint64()> clock; // ms since the Unix epoch; the system clock when empty
};

// The IC mainnet root key (DER), the usual value of AgentOptions::rootKey.
QByteArray mainnetRootKey();

} // namespace ic
