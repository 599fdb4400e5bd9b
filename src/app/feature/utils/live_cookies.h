#pragma once

#include "core/async/task.h"

#include <QHash>
#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <optional>

class QWebEngineCookieStore;

namespace norvane {

// The cookies the running client's browser profile holds. The web engine writes its
// cookie database to disk only now and then, and the cookie store of this Qt reports none
// of the cookies it loads from there, only the changes of this run: the cookies held are
// the database's with the changes seen here laid over them.
class LiveCookies : public QObject {
public:
    LiveCookies(QWebEngineCookieStore* store, QObject* parent);

    // `stored` (the database's cookies) with this run's changes laid over it.
    QList<QNetworkCookie> over(QList<QNetworkCookie> stored) const;

private:
    void changed(const QNetworkCookie& cookie, bool removed);

    // By name, domain and path: the cookie as set last, or none once removed.
    QHash<QString, std::optional<QNetworkCookie>> _changes;
};

// The cookies of the client's browser profile now: its database, read off the UI thread,
// with the changes the running client saw laid over it (when it has opened the profile).
// Empty, with `problem` set, when the database cannot be read.
QCoro::Task<QList<QNetworkCookie>> currentBrowserCookies(QString* problem);

} // namespace norvane
