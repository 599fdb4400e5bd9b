#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace norvane::test {

// Writes a browser cookie database (the tables and columns the engine keeps) at `path`
// holding one cookie; an invalid `expires` makes it a session cookie. False on failure.
bool writeCookieDatabase(const QString& path, const QString& host, const QString& name,
                         const QDateTime& expires);

} // namespace norvane::test
