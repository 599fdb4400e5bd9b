#pragma once

#include "norvane_app_export.h"

#include <QJsonObject>
#include <QNetworkCookie>
#include <optional>

namespace norvane {

// A browser cookie as a JSON object, kept exactly as the cookie store has it (a host-only
// cookie's domain has no leading dot; a raw Set-Cookie line would add one): name and value
// in base64, domain, path, expiry in ms since the epoch (none for a session cookie),
// secure, httpOnly and sameSite.
NORVANE_APP_EXPORT QJsonObject cookieToJson(const QNetworkCookie& cookie);
// The cookie, or nothing when `object` is not one (outside input: types and sizes checked).
NORVANE_APP_EXPORT std::optional<QNetworkCookie> cookieFromJson(const QJsonObject& object);

} // namespace norvane
