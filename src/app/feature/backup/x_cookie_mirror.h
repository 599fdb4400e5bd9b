#pragma once

#include "core/async/task.h"
#include "norvane_app_export.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <chrono>

class QWebEngineCookieStore;

namespace norvane {

// The cookies of X's sites in a browser profile, as its cookie store reports them: all
// of them loaded once, then kept as they change. What a backup takes of the X sign-in;
// the engine's database on disk lags behind the store by up to a minute.
class NORVANE_APP_EXPORT XCookieMirror : public QObject {
    Q_OBJECT
public:
    XCookieMirror(QWebEngineCookieStore* store, QStringList sites, QObject* parent = nullptr);

    QList<QNetworkCookie> cookies() const { return _cookies.values(); }

    // Resolves once the store reported nothing new for `quiet`, or after `limit`: the
    // store has no signal for "all loaded".
    QCoro::Task<void> settled(std::chrono::milliseconds quiet, std::chrono::milliseconds limit);

private:
    void add(const QNetworkCookie& cookie);
    void remove(const QNetworkCookie& cookie);
    bool isX(const QNetworkCookie& cookie) const;
    static QString keyOf(const QNetworkCookie& cookie);

    QPointer<QWebEngineCookieStore> _store;
    QStringList _sites;
    QHash<QString, QNetworkCookie> _cookies;
    QElapsedTimer _sinceChange;
};

} // namespace norvane
