#include "core/env/endpoint_overrides.h"

#include "core/env/secret_settings.h"

#include <QUrl>
#include <algorithm>
#include <functional>

namespace norvane {

namespace {

// Web addresses with a host and one of `schemes`, nothing else.
bool isUrl(const QString& value, std::initializer_list<QStringView> schemes) {
    const QUrl url(value, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) {
        return false;
    }
    return std::any_of(schemes.begin(), schemes.end(),
                       [&url](QStringView scheme) { return url.scheme() == scheme; });
}

bool isHost(const QString& value) {
    QUrl url;
    url.setHost(value, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty();
}

// "host" or "host:port", as the IC API host is given.
bool isAuthority(const QString& value) {
    const QUrl url(u"http://" + value, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() && url.userInfo().isEmpty() &&
           url.path().isEmpty() && url.authority() == value;
}

std::optional<int> port(const QString& value) {
    bool ok = false;
    const int number = value.toInt(&ok);
    if (!ok || number < 1 || number > 65535 || value != QString::number(number)) {
        return std::nullopt;
    }
    return number;
}

struct Setting {
    QString name;
    QString expected; // what the value must be, for the console line
    std::function<bool(EndpointOverrides&, const QString&)> take;
};

// Stores `value` in `field` when `valid` accepts it.
template <typename Check>
std::function<bool(EndpointOverrides&, const QString&)>
textInto(std::optional<QString> EndpointOverrides::*field, Check valid) {
    return [field, valid](EndpointOverrides& overrides, const QString& value) {
        if (!valid(value)) {
            return false;
        }
        overrides.*field = value;
        return true;
    };
}

std::function<bool(const QString&)> httpUrl() {
    return [](const QString& value) {
        return isUrl(value, {u"http", u"https"});
    };
}

const QList<Setting>& settings() {
    static const QList<Setting> all{
        {QStringLiteral("NORVANE_GATEWAY_URL"), QStringLiteral("a ws:// or wss:// URL"),
         textInto(&EndpointOverrides::gatewayUrl,
                  [](const QString& value) {
                      return isUrl(value, {u"ws", u"wss"});
                  })},
        {QStringLiteral("NORVANE_IC_API_HOST"), QStringLiteral("a host or host:port"),
         textInto(&EndpointOverrides::icApiHost, isAuthority)},
        {QStringLiteral("NORVANE_NODE_CANISTER_URL"), QStringLiteral("an http(s) URL"),
         textInto(&EndpointOverrides::nodeCanisterUrl, httpUrl())},
        {QStringLiteral("NORVANE_SPEED_TEST_SERVERS_URL"), QStringLiteral("an http(s) URL"),
         textInto(&EndpointOverrides::speedTestServersUrl, httpUrl())},
        {QStringLiteral("NORVANE_CHAIN_RPC_URL"), QStringLiteral("an http(s) URL"),
         textInto(&EndpointOverrides::chainRpcUrl, httpUrl())},
        {QStringLiteral("NORVANE_TWITTER_API_BASE_URL"), QStringLiteral("an http(s) URL"),
         textInto(&EndpointOverrides::twitterApiBaseUrl, httpUrl())},
        {QStringLiteral("NORVANE_POSTGRES_HOST"), QStringLiteral("a host name or address"),
         textInto(&EndpointOverrides::postgresHost, isHost)},
        {QStringLiteral("NORVANE_POSTGRES_PORT"), QStringLiteral("a port number (1-65535)"),
         [](EndpointOverrides& overrides, const QString& value) {
             overrides.postgresPort = port(value);
             return overrides.postgresPort.has_value();
         }},
    };
    return all;
}

} // namespace

QStringList EndpointOverrides::settingNames() {
    QStringList names;
    for (const Setting& setting : settings()) {
        names.append(setting.name);
    }
    return names;
}

EndpointOverrides EndpointOverrides::read(const SecretSettings& secretSettings, bool allowed,
                                          QStringList& notices) {
    EndpointOverrides overrides;
    QStringList ignored;
    for (const Setting& setting : settings()) {
        const std::optional<QString> value = secretSettings.value(setting.name);
        if (!value) {
            continue;
        }
        if (!allowed) {
            ignored.append(setting.name);
        } else if (!setting.take(overrides, value->trimmed())) {
            notices.append(setting.name % u" is not " % setting.expected %
                           u"; the built-in address is used");
        }
    }
    if (!ignored.isEmpty()) {
        notices.append(ignored.join(u", ") %
                       u" ignored: only a build for the local network takes other addresses");
    }
    return overrides;
}

} // namespace norvane
