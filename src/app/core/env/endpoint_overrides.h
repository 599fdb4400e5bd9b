#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace norvane {

class SecretSettings;

// Addresses of the outside peers that a setting may move (NORVANE_GATEWAY_URL, ...), so a
// build for the local network can reach one started on other ports. Read like the secret
// settings: the environment first, then the owner-only settings file.
struct EndpointOverrides {
    std::optional<QString> gatewayUrl;
    std::optional<QString> icApiHost;
    std::optional<QString> nodeCanisterUrl;
    std::optional<QString> speedTestServersUrl;
    std::optional<QString> chainRpcUrl;
    std::optional<QString> twitterApiBaseUrl;
    std::optional<QString> postgresHost;
    std::optional<int> postgresPort;

    // The names of the settings, NORVANE_<KEY>.
    static QStringList settingNames();

    // The settings of `settings` when `allowed` (a build for the local network). A build for
    // a real deployment keeps none and adds one line to `notices` when any is set; a value
    // that is not what its setting needs is left out with a line naming the setting.
    static EndpointOverrides read(const SecretSettings& settings, bool allowed,
                                  QStringList& notices);
};

} // namespace norvane
