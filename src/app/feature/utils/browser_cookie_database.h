#pragma once

#include "norvane_app_export.h"

#include <QList>
#include <QNetworkCookie>
#include <QString>

namespace norvane {

// The cookies of a browser profile's cookie database (the engine's SQLite "Cookies"),
// read from a copy, so that a running engine's database is left alone. A host-only
// cookie's domain has no leading dot, a domain cookie's has one, as the engine keeps them.
// Blocking: run it off the UI thread.
struct BrowserCookies {
    QList<QNetworkCookie> cookies;
    // Why the database could not be read; empty when it was, or when there is none.
    QString problem;
};
NORVANE_APP_EXPORT BrowserCookies readBrowserCookieDatabase(const QString& path);

} // namespace norvane
