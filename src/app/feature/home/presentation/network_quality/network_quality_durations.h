#pragma once

#include <chrono>

namespace norvane {

// The waits of the network quality test: one record, so tests can shrink them; the
// client runs with the defaults.
struct NetworkQualityDurations {
    std::chrono::milliseconds remeasureInterval{std::chrono::seconds(600)};
    std::chrono::milliseconds reportInterval{std::chrono::seconds(10)};
};

} // namespace norvane
