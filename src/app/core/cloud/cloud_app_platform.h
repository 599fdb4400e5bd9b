#pragma once

#include <QString>
#include <optional>

namespace norvane {

// Options of the cloud app platform's default app.
struct CloudAppOptions {
    QString apiKey;
    QString appId;
    QString messagingSenderId;
    QString projectId;
    QString authDomain;
    QString storageBucket;
    QString measurementId;

    static CloudAppOptions fromEnv();
};

// The cloud app platform: initialised at start with the deployment's options and used
// for nothing else. It validates and keeps the options of its default app.
class CloudAppPlatform {
public:
    // Throws NorvaneError naming the first missing option.
    static void initializeApp(const CloudAppOptions& options);
    static std::optional<CloudAppOptions> defaultApp();
};

} // namespace norvane
