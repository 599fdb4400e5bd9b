#include "feature/utils/live_cookies.h"

#include "feature/utils/browser_cookie_database.h"
#include "feature/utils/web_view_profile.h"

#include <QCoroFuture>
#include <QStringBuilder>
#include <QWebEngineCookieStore>
#include <QtConcurrent>

namespace norvane {

namespace {

// A profile's own cookies number in the dozens; a page setting thousands is not followed.
constexpr qsizetype changeLimit = 4096;

QString identifierOf(const QNetworkCookie& cookie) {
    return QString::fromUtf8(cookie.name()) % u'\n' % cookie.domain() % u'\n' % cookie.path();
}

} // namespace

LiveCookies::LiveCookies(QWebEngineCookieStore* store, QObject* parent)
    : QObject(parent) {
    connect(store, &QWebEngineCookieStore::cookieAdded, this,
            [this](const QNetworkCookie& cookie) { changed(cookie, false); });
    connect(store, &QWebEngineCookieStore::cookieRemoved, this,
            [this](const QNetworkCookie& cookie) { changed(cookie, true); });
}

void LiveCookies::changed(const QNetworkCookie& cookie, bool removed) {
    const QString identifier = identifierOf(cookie);
    if (!_changes.contains(identifier) && _changes.size() >= changeLimit) {
        return;
    }
    _changes.insert(identifier, removed ? std::nullopt : std::optional(cookie));
}

QList<QNetworkCookie> LiveCookies::over(QList<QNetworkCookie> stored) const {
    QList<QNetworkCookie> cookies;
    for (const QNetworkCookie& cookie : stored) {
        if (!_changes.contains(identifierOf(cookie))) {
            cookies.append(cookie);
        }
    }
    for (const std::optional<QNetworkCookie>& change : _changes) {
        if (change) {
            cookies.append(*change);
        }
    }
    return cookies;
}

QCoro::Task<QList<QNetworkCookie>> currentBrowserCookies(QString* problem) {
    const QString database = getUserDataFolderPath() + QStringLiteral("/Cookies");
    auto reading = QtConcurrent::run([database] { return readBrowserCookieDatabase(database); });
    const BrowserCookies stored = co_await reading;
    if (!stored.problem.isEmpty()) {
        if (problem) {
            *problem = stored.problem;
        }
        co_return {};
    }
    const LiveCookies* live = WebViewProfile::liveCookies();
    co_return live ? live->over(stored.cookies) : stored.cookies;
}

} // namespace norvane
