#pragma once

#include <QList>
#include <QNetworkCookie>
#include <QObject>

class QWebEngineCookieStore;

namespace norvane {

// Follows X's session cookies in the browser profile's cookie store as the web engine
// changes them, so the running client can say whether it is signed in to X: the engine
// writes its cookie database to disk only now and then.
class XSessionWatch : public QObject {
public:
    XSessionWatch(QWebEngineCookieStore* store, QObject* parent);

    // The session cookies the engine holds now (any site's; few).
    const QList<QNetworkCookie>& sessionCookies() const { return _cookies; }

private:
    void added(const QNetworkCookie& cookie);
    void removed(const QNetworkCookie& cookie);

    QList<QNetworkCookie> _cookies;
};

} // namespace norvane
