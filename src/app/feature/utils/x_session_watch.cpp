#include "feature/utils/x_session_watch.h"

#include "feature/doctor/x_session_cookie.h"

#include <QWebEngineCookieStore>

namespace norvane {

XSessionWatch::XSessionWatch(QWebEngineCookieStore* store, QObject* parent)
    : QObject(parent) {
    connect(store, &QWebEngineCookieStore::cookieAdded, this, &XSessionWatch::added);
    connect(store, &QWebEngineCookieStore::cookieRemoved, this, &XSessionWatch::removed);
    // The cookies already on disk arrive as additions.
    store->loadAllCookies();
}

void XSessionWatch::added(const QNetworkCookie& cookie) {
    if (QString::fromUtf8(cookie.name()) != xSessionCookieName()) {
        return;
    }
    removed(cookie);
    _cookies.append(cookie);
}

void XSessionWatch::removed(const QNetworkCookie& cookie) {
    _cookies.removeIf(
        [&cookie](const QNetworkCookie& kept) { return kept.hasSameIdentifier(cookie); });
}

} // namespace norvane
