/*
 * Fills a DoctorSetup with the places and settings of the current user's client; fields not set
 * here keep their defaults.
 */
#include "feature/doctor/doctor_setup.h"

#include "core/env/env.h"
#include "feature/utils/web_view_profile.h"

#include <QDateTime>
#include <QStandardPaths>

namespace norvane {

DoctorSetup DoctorSetup::forThisUser() {
    DoctorSetup setup;
    setup.env = &appEnv();
    // Qt builds this path from the application's name, which must be set before; the store and key
    // paths below start from it.
    setup.dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    setup.webProfileFolder = getUserDataFolderPath();
    setup.storeFile = setup.dataFolder + QStringLiteral("/secure_storage.bin");
    setup.storeKeyFile = setup.dataFolder + QStringLiteral("/secure_storage.key");
    setup.keyBackend = MasterKeyProvider::backendFromEnvironment();
    setup.clientKey = QStringLiteral("norvanenetwork");
    setup.clock = [] {
        return QDateTime::currentMSecsSinceEpoch();
    };
    return setup;
}

} // namespace norvane
