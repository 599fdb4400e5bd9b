#include "core/cloud/cloud_app_platform.h"

#include "core/env/env.h"
#include "core/error/norvane_error.h"

#include <utility>

namespace norvane {

namespace {

std::optional<CloudAppOptions>& defaultAppSlot() {
    static std::optional<CloudAppOptions> app;
    return app;
}

} // namespace

CloudAppOptions CloudAppOptions::fromEnv() {
    const AppEnv& env = appEnv();
    return {env.firebaseApiKey(),       env.firebaseAppId(),      env.firebaseMessagingSenderId(),
            env.firebaseProjectId(),    env.firebaseAuthDomain(), env.firebaseStorageBucket(),
            env.firebaseMeasurementId()};
}

void CloudAppPlatform::initializeApp(const CloudAppOptions& options) {
    const std::pair<const char*, const QString*> required[] = {
        {"apiKey", &options.apiKey},
        {"appId", &options.appId},
        {"messagingSenderId", &options.messagingSenderId},
        {"projectId", &options.projectId},
    };
    for (const auto& [name, value] : required) {
        if (value->trimmed().isEmpty()) {
            throw NorvaneError(u"The cloud app option " % QString::fromLatin1(name) %
                               u" is missing");
        }
    }
    defaultAppSlot() = options;
}

std::optional<CloudAppOptions> CloudAppPlatform::defaultApp() {
    return defaultAppSlot();
}

} // namespace norvane
