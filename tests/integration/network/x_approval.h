#pragma once

#include <QString>
#include <QUrl>

namespace norvane::test {

// Plays the user on the devnet X's authorisation page without a browser: loads the
// page of a request token, approves it as `screenName`, and returns the callback
// address that X's hand-back page refreshes to (empty with `error` set on failure).
QUrl approveOnXPage(const QString& xBaseUrl, const QString& requestToken, const QString& screenName,
                    QString* error);

} // namespace norvane::test
