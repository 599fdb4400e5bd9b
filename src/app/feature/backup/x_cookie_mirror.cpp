/*
 * Mirrors the X cookies of a web engine cookie store in a hash: the store's signals keep it
 * current, and each change to the hash restarts the timer that settled() polls.
 */
#include "feature/backup/x_cookie_mirror.h"

#include "feature/utils/x_site.h"

#include <QCoro/QCoroTimer>
#include <QStringBuilder>
#include <QWebEngineCookieStore>

namespace norvane {

XCookieMirror::XCookieMirror(QWebEngineCookieStore* store, QStringList sites, QObject* parent)
    : QObject(parent)
    , _store(store)
    , _sites(std::move(sites)) {
    // Started here so that settled() also ends by `quiet` when the store has no X cookie.
    _sinceChange.start();
    connect(store, &QWebEngineCookieStore::cookieAdded, this, &XCookieMirror::add);
    connect(store, &QWebEngineCookieStore::cookieRemoved, this, &XCookieMirror::remove);
    // Asked for after both slots are connected, since the loaded cookies arrive through
    // cookieAdded.
    store->loadAllCookies();
}

QCoro::Task<void> XCookieMirror::settled(std::chrono::milliseconds quiet,
                                         std::chrono::milliseconds limit) {
    QElapsedTimer waited;
    waited.start();
    // The mirror may be destroyed during a sleep, so `self` is tested before `_sinceChange` is
    // read.
    QPointer<XCookieMirror> self(this);
    while (self && std::chrono::milliseconds(_sinceChange.elapsed()) < quiet &&
           std::chrono::milliseconds(waited.elapsed()) < limit) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    }
}

void XCookieMirror::add(const QNetworkCookie& cookie) {
    if (isX(cookie)) {
        _cookies.insert(keyOf(cookie), cookie);
        _sinceChange.restart();
    }
}

void XCookieMirror::remove(const QNetworkCookie& cookie) {
    if (_cookies.remove(keyOf(cookie)) > 0) {
        _sinceChange.restart();
    }
}

bool XCookieMirror::isX(const QNetworkCookie& cookie) const {
    for (const QString& site : _sites) {
        if (cookieBelongsTo(cookie.domain(), site)) {
            return true;
        }
    }
    return false;
}

// Name, domain and path identify a cookie, so a new value replaces the old entry.
QString XCookieMirror::keyOf(const QNetworkCookie& cookie) {
    return QString::fromUtf8(cookie.name()) % u'\n' % cookie.domain() % u'\n' % cookie.path();
}

} // namespace norvane
