#pragma once

#include <chrono>

namespace norvane {

// The wallet controller's waits in one record, so tests can shrink them; the client runs
// with the defaults.
struct WalletTimings {
    // Between recording a result and minting its points.
    std::chrono::milliseconds mintDelay{std::chrono::seconds(5)};
    // An owed reward whose settlement failed is tried again after this, doubling with each
    // failure up to `retryCap`.
    std::chrono::milliseconds retryBase{std::chrono::seconds(15)};
    std::chrono::milliseconds retryCap{std::chrono::minutes(10)};
    // How long one settlement waits for its transactions to be mined before it tries later.
    std::chrono::milliseconds receiptTimeout{std::chrono::seconds(60)};
    std::chrono::milliseconds receiptPoll{std::chrono::milliseconds(500)};

    // The wait before the next try after `failures` failed attempts (1 or more).
    std::chrono::milliseconds retryDelay(int failures) const;

    // The defaults. A build for the local network takes NORVANE_OWED_RETRY_MS (read like the
    // secret settings) as the first retry's wait, the cap staying 40 times it, so the
    // tests of a chain outage need not wait minutes.
    static WalletTimings forThisBuild();
};

} // namespace norvane
