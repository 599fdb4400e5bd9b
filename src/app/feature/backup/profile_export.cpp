/*
 * Makes a backup of this node in one coroutine. It checks the path and the passphrase, takes the
 * browser's present cookies, keeps those of X's sites and joins them with what the store holds
 * into a NodeProfile. A worker thread then seals and writes that profile. A problem on the way,
 * thrown or returned as text, ends as a failure answer, so the caller has one kind of result to
 * handle.
 */
#include "feature/backup/profile_export.h"

#include "core/error/norvane_error.h"
#include "core/storage/encrypted_file_store.h"
#include "feature/backup/node_profile_file.h"
#include "feature/backup/node_profile_store.h"
#include "feature/utils/live_cookies.h"
#include "feature/utils/x_site.h"
#include "platform/new_private_file.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QtConcurrent>
#include <algorithm>

namespace norvane {

namespace {

// Keeps the order of the cookies, and a cookie that matches several sites is still taken once.
QList<QNetworkCookie> ofXSites(const QList<QNetworkCookie>& cookies) {
    const QStringList sites = xSites();
    QList<QNetworkCookie> kept;
    for (const QNetworkCookie& cookie : cookies) {
        if (std::any_of(sites.cbegin(), sites.cend(), [&cookie](const QString& site) {
                return cookieBelongsTo(cookie.domain(), site);
            })) {
            kept.append(cookie);
        }
    }
    return kept;
}

} // namespace

// Both arguments are taken by value because the coroutine goes on after its first co_await, when
// the caller's own strings may be gone.
QCoro::Task<ControlAnswer> exportNodeProfile(QString file, QByteArray passphrase) {
    const QString path = QFileInfo(file).absoluteFilePath();
    if (QFileInfo::exists(path)) {
        co_return ControlAnswer::failure(
            QStringLiteral("%1 exists already; a backup never replaces a file").arg(path));
    }
    if (passphrase.size() < minimumBackupPassphrase) {
        co_return ControlAnswer::failure(
            QStringLiteral("The passphrase needs at least %1 characters")
                .arg(minimumBackupPassphrase));
    }
    try {
        QString problem;
        const QList<QNetworkCookie> cookies = co_await currentBrowserCookies(&problem);
        if (!problem.isEmpty()) {
            throw NorvaneError(u"Could not read the X sign-in of the browser profile: " + problem);
        }
        const NodeProfile profile =
            co_await nodeProfileFromStore(EncryptedFileStore::shared(), ofXSites(cookies));
        auto sealing = QtConcurrent::run([profile, passphrase, path]() -> QString {
            // Caught inside the worker: QtConcurrent would pass on an exception that is no
            // QException as a QUnhandledException, and the outer handler would lose its text.
            try {
                return platform::writeNewPrivateFile(path,
                                                     nodeProfileFile::seal(profile, passphrase));
            } catch (const std::exception& error) {
                return errorText(error);
            }
        });
        const QString failure = co_await sealing;
        if (!failure.isEmpty()) {
            co_return ControlAnswer::failure(failure);
        }
        co_return ControlAnswer::success(
            {{QStringLiteral("file"), path},
             {QStringLiteral("principal"), profile.principal},
             {QStringLiteral("xCookies"), static_cast<int>(profile.xCookies.size())}});
    } catch (const std::exception& error) {
        co_return ControlAnswer::failure(errorText(error));
    }
}

} // namespace norvane
