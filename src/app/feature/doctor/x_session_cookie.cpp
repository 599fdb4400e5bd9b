#include "feature/doctor/x_session_cookie.h"

#include "feature/utils/x_site.h"

#include <QFile>
#include <QHostAddress>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

namespace norvane {

namespace {

const QString sessionCookieName = QStringLiteral("auth_token");

// The browser counts expiry in microseconds since 1601-01-01 UTC.
QDateTime fromBrowserTime(qint64 microseconds) {
    static const QDateTime epoch(QDate(1601, 1, 1), QTime(0, 0), Qt::UTC);
    return epoch.addMSecs(microseconds / 1000);
}

XSessionCookie unreadable(QString problem) {
    XSessionCookie result;
    result.state = XSessionCookie::State::unreadable;
    result.problem = std::move(problem);
    return result;
}

XSessionCookie readCopy(const QString& copy, const QString& site, const QDateTime& now) {
    const QString connectionName =
        QStringLiteral("doctor-cookies-") % QUuid::createUuid().toString();
    XSessionCookie result;
    {
        QSqlDatabase database =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        database.setDatabaseName(copy);
        database.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!database.open()) {
            result = unreadable(database.lastError().text());
        } else {
            QSqlQuery query(database);
            query.prepare(QStringLiteral(
                "SELECT host_key, expires_utc, has_expires FROM cookies WHERE name = ?"));
            query.addBindValue(sessionCookieName);
            if (!query.exec()) {
                result = unreadable(query.lastError().text());
            } else {
                while (query.next()) {
                    const QString host = query.value(0).toString();
                    if (!cookieBelongsTo(host, site)) {
                        continue;
                    }
                    const bool expires = query.value(2).toLongLong() != 0;
                    const bool live =
                        !expires || fromBrowserTime(query.value(1).toLongLong()) > now;
                    if (live || result.state == XSessionCookie::State::absent) {
                        result.state =
                            live ? XSessionCookie::State::present : XSessionCookie::State::expired;
                        result.domain = site;
                    }
                    if (live) {
                        break;
                    }
                }
            }
        }
        database.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
    return result;
}

} // namespace

XSessionCookie findXSessionCookie(const QList<QNetworkCookie>& cookies, const QString& apiHost,
                                  const QDateTime& now) {
    const QString site = siteOf(apiHost);
    XSessionCookie result;
    for (const QNetworkCookie& cookie : cookies) {
        if (QString::fromUtf8(cookie.name()) != sessionCookieName ||
            !belongsTo(cookie.domain(), site)) {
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

QString xSessionCookieName() {
    return sessionCookieName;
}

XSessionCookie findXSessionCookie(const QString& cookieDatabase, const QString& apiHost,
                                  const QDateTime& now) {
    if (!QFile::exists(cookieDatabase)) {
        return {};
    }
    const QTemporaryDir folder;
    if (!folder.isValid()) {
        return unreadable(QStringLiteral("no temporary folder for a copy"));
    }
    const QString copy = folder.filePath(QStringLiteral("Cookies"));
    if (!QFile::copy(cookieDatabase, copy)) {
        return unreadable(QStringLiteral("cannot copy ") % cookieDatabase);
    }
    return readCopy(copy, siteOfHost(apiHost), now);
}

} // namespace norvane
