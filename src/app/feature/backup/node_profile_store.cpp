/*
 * Moves a node's identity, X session and X cookies between the encrypted store and a NodeProfile.
 * A fixed key list decides what is carried in both directions. On restore, the cookies are parked
 * in the store as JSON under a key of their own, since the browser's cookie store may not exist
 * yet. A later step at client start hands them to the browser and removes the parked entry.
 */
#include "feature/backup/node_profile_store.h"

#include "core/error/norvane_error.h"
#include "core/storage/encrypted_file_store.h"
#include "feature/app/data/store_keys.h"
#include "feature/backup/cookie_json.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkCookie>
#include <QPointer>
#include <QWebEngineCookieStore>

namespace norvane {

namespace {

// The restored X cookies, a JSON array, until the browser takes them.
const QString restoredXCookiesKey = QStringLiteral("restoredXCookies");

} // namespace

const QStringList& nodeProfileStoreKeys() {
    static const QStringList keys{storeKeys::pubKeySaved,   storeKeys::privKeySaved,
                                  storeKeys::pubKey,        storeKeys::privKey,
                                  storeKeys::delegation,    storeKeys::principalId,
                                  storeKeys::twitterSession};
    return keys;
}

QCoro::Task<NodeProfile> nodeProfileFromStore(EncryptedFileStore& store,
                                              QList<QNetworkCookie> xCookies) {
    const EncryptedFileStore::Values values = co_await store.readAll();
    NodeProfile profile;
    for (const QString& key : nodeProfileStoreKeys()) {
        // Absent keys are skipped instead of stored as empty texts, so a restore does not create
        // them.
        if (values.contains(key)) {
            profile.storeValues.insert(key, values.value(key));
        }
    }
    profile.principal = values.value(storeKeys::principalId);
    if (profile.principal.isEmpty()) {
        throw NorvaneError(QStringLiteral("This computer has no signed-in node to back up"));
    }
    // The moment of the backup, not the age of the node.
    profile.createdAt = QDateTime::currentDateTimeUtc();
    profile.xCookies = std::move(xCookies);
    co_return profile;
}

QCoro::Task<void> restoreIntoStore(EncryptedFileStore& store, NodeProfile profile) {
    EncryptedFileStore::Values values;
    // Filters by the same list again: other keys that a file may carry do not reach the store.
    for (const QString& key : nodeProfileStoreKeys()) {
        if (profile.storeValues.contains(key)) {
            values.insert(key, profile.storeValues.value(key));
        }
    }
    if (!profile.xCookies.isEmpty()) {
        QJsonArray cookies;
        for (const QNetworkCookie& cookie : profile.xCookies) {
            cookies.append(cookieToJson(cookie));
        }
        values.insert(restoredXCookiesKey,
                      QString::fromUtf8(QJsonDocument(cookies).toJson(QJsonDocument::Compact)));
    }
    co_await store.replaceAll(std::move(values));
}

QCoro::Task<int> applyRestoredXCookies(EncryptedFileStore& store,
                                       std::function<QWebEngineCookieStore*()> cookies) {
    const std::optional<QString> pending = co_await store.read(restoredXCookiesKey);
    // Leaves before calling cookies(), so no browser profile is made when nothing is waiting.
    if (!pending) {
        co_return 0;
    }
    // Turns null if the cookie store is destroyed, which the loop checks before each use.
    QPointer<QWebEngineCookieStore> target(cookies());
    int set = 0;
    for (const QJsonValue& value : QJsonDocument::fromJson(pending->toUtf8()).array()) {
        const std::optional<QNetworkCookie> cookie = cookieFromJson(value.toObject());
        // Unreadable cookies are skipped and not counted, unlike when a profile file is opened.
        if (cookie && target) {
            target->setCookie(*cookie);
            ++set;
        }
    }
    // Comes last, so a stop before this point leaves the cookies for the next start.
    co_await store.remove(restoredXCookiesKey);
    co_return set;
}

} // namespace norvane
