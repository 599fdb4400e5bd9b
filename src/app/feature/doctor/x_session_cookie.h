#pragma once

#include "norvane_app_export.h"

#include <QDateTime>
#include <QList>
#include <QNetworkCookie>
#include <QString>

namespace norvane {

// Whether the browser profile holds X's session cookie ("auth_token").
struct XSessionCookie {
    enum class State { present, expired, absent, unreadable };
    State state = State::absent;
    QString domain;  // the cookie's domain, when one was found
    QString problem; // why the store could not be read
};

// Looks into a copy of the browser profile's cookie database (SQLite), so neither a page
// nor the web engine is needed and a running client's database is left alone. Cookies of
// `apiHost`'s site count: its last two labels (x.com for api.x.com), or the host itself
// when it is an address. Blocking: run it off the UI thread.
NORVANE_APP_EXPORT XSessionCookie findXSessionCookie(const QString& cookieDatabase,
                                                     const QString& apiHost, const QDateTime& now);

// The same among cookies the web engine holds in memory.
NORVANE_APP_EXPORT XSessionCookie findXSessionCookie(const QList<QNetworkCookie>& cookies,
                                                     const QString& apiHost, const QDateTime& now);

// The name of X's session cookie.
NORVANE_APP_EXPORT QString xSessionCookieName();

} // namespace norvane
