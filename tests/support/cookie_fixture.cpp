/*
 * Writes one cookie row into the SQLite file at the given path, creating the table if it is
 * missing, so repeated calls add rows. The result is false as soon as opening, creating, preparing
 * or inserting fails.
 */
#include "cookie_fixture.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

namespace norvane::test {

bool writeCookieDatabase(const QString& path, const QString& host, const QString& name,
                         const QDateTime& expires) {
    // A unique name keeps this from replacing another open Qt connection.
    const QString connection = QUuid::createUuid().toString();
    bool written = false;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        database.setDatabaseName(path);
        if (database.open()) {
            QSqlQuery query(database);
            const QDateTime epoch(QDate(1601, 1, 1), QTime(0, 0), Qt::UTC);
            written =
                query.exec(QStringLiteral(
                    "CREATE TABLE IF NOT EXISTS cookies (creation_utc INTEGER NOT NULL, "
                    "host_key TEXT NOT NULL, top_frame_site_key TEXT NOT NULL, name TEXT NOT NULL, "
                    "value TEXT NOT NULL, encrypted_value BLOB NOT NULL, path TEXT NOT NULL, "
                    "expires_utc INTEGER NOT NULL, is_secure INTEGER NOT NULL, "
                    "is_httponly INTEGER NOT NULL, last_access_utc INTEGER NOT NULL, "
                    "has_expires INTEGER NOT NULL, is_persistent INTEGER NOT NULL)")) &&
                query.prepare(QStringLiteral(
                    "INSERT INTO cookies VALUES (0, ?, '', ?, 'v', x'', '/', ?, 0, 1, 0, ?, 1)"));
            if (written) {
                query.addBindValue(host);
                query.addBindValue(name);
                // Microseconds since 1601: the start of 1970 becomes 11644473600000000. An invalid
                // date stores 0 here and 0 in has_expires.
                query.addBindValue(expires.isValid() ? epoch.msecsTo(expires) * 1000 : 0);
                query.addBindValue(expires.isValid() ? 1 : 0);
                written = query.exec();
            }
            database.close();
        }
    }
    // Qt requires the database and query objects to be gone before removal, hence the inner block.
    QSqlDatabase::removeDatabase(connection);
    return written;
}

} // namespace norvane::test
