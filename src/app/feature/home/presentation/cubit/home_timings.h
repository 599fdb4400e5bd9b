#pragma once

#include "feature/home/presentation/cubit/reconnect_backoff.h"
#include "feature/home/presentation/cubit/retry_policy.h"
#include "feature/home/presentation/network_quality/network_quality_durations.h"
#include "feature/home/presentation/scraping/scrape_worker.h"

#include <chrono>

namespace norvane {

// The node controller's waits in one record, so tests can shrink them; the client
// runs with the defaults.
struct HomeTimings {
    // Between a connection's registration and checking that it is connected.
    std::chrono::milliseconds registrationSettle{std::chrono::seconds(1)};
    // How long the RPC connection waits for the NODE connection.
    std::chrono::milliseconds nodeWatchdog{std::chrono::seconds(60)};
    // Closes retried without "Keep trying when the connection fails"; its stable period
    // also ends a run of failures with the setting.
    ReconnectPolicy reconnect{};
    RetryTimings retry{};
    NetworkQualityDurations networkQuality{};
    ScrapeTimings scraping{};
};

} // namespace norvane
