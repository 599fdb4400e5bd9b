#pragma once

#include "core/storage/master_key_provider.h"
#include "norvane_app_export.h"

#include <QString>
#include <chrono>
#include <functional>

namespace norvane {

class AppEnv;

// Free space below which the data folder is a warning, and below which a failure.
struct DiskThresholds {
    qint64 warnBelowBytes = qint64(1) << 30;
    qint64 failBelowBytes = qint64(100) << 20;
};

// What the checks look at: the configuration and the client's own files. The checks
// need no window and none of the running client's services.
struct NORVANE_APP_EXPORT DoctorSetup {
    const AppEnv* env = nullptr;
    // The application data folder (ledger, store, browser profile).
    QString dataFolder;
    // The shared browser profile's folder.
    QString webProfileFolder;
    QString storeFile;
    QString storeKeyFile;
    MasterKeyProvider::Backend keyBackend = MasterKeyProvider::Backend::automatic;
    // Milliseconds since the Unix epoch, as this computer sees it.
    std::function<qint64()> clock;
    DiskThresholds disk;
    // The single-instance key of the client to ask about X's session while it runs; empty:
    // the cookie database on disk is read in any case.
    QString clientKey;
    // The time-out of each check that talks to the network.
    std::chrono::milliseconds networkTimeout = std::chrono::seconds(10);

    // The setup of this user's client.
    static DoctorSetup forThisUser();
};

} // namespace norvane
