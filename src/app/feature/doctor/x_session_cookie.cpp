#include "feature/doctor/x_session_cookie.h"

#include "feature/utils/browser_cookie_database.h"
#include "feature/utils/x_site.h"

#include <QFile>

namespace norvane {

namespace {

const QString sessionCookieName = QStringLiteral("auth_token");

XSessionCookie unreadable(QString problem) {
    XSessionCookie result;
    result.state = XSessionCookie::State::unreadable;
    result.problem = std::move(problem);
    return result;
}

} // namespace

XSessionCookie findXSessionCookie(const QList<QNetworkCookie>& cookies, const QString& apiHost,
                                  const QDateTime& now) {
    const QString site = siteOfHost(apiHost);
    XSessionCookie result;
    for (const QNetworkCookie& cookie : cookies) {
        if (QString::fromUtf8(cookie.name()) != sessionCookieName ||
            !cookieBelongsTo(cookie.domain(), site)) {
            continue;
        }
        const bool live = cookie.isSessionCookie() || cookie.expirationDate() > now;
        result.state = live ? XSessionCookie::State::present : XSessionCookie::State::expired;
        result.domain = site;
        if (live) {
            break;
        }
    }
    return result;
}

XSessionCookie findXSessionCookie(const QString& cookieDatabase, const QString& apiHost,
                                  const QDateTime& now) {
    if (!QFile::exists(cookieDatabase)) {
        return {};
    }
    const BrowserCookies stored = readBrowserCookieDatabase(cookieDatabase);
    if (!stored.problem.isEmpty()) {
        return unreadable(stored.problem);
    }
    return findXSessionCookie(stored.cookies, apiHost, now);
}

QString xSessionCookieName() {
    return sessionCookieName;
}

} // namespace norvane
