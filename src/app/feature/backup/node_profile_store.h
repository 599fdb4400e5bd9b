#pragma once

#include "core/async/task.h"
#include "feature/backup/node_profile.h"
#include "norvane_app_export.h"

#include <QByteArray>
#include <QList>
#include <QNetworkCookie>
#include <QStringList>
#include <functional>

class QWebEngineCookieStore;

namespace norvane {

class EncryptedFileStore;

// The store's keys a node profile carries: the identity and the X session.
NORVANE_APP_EXPORT const QStringList& nodeProfileStoreKeys();

// The node as this store holds it, with `xCookies`. Throws NorvaneError when the store
// holds no identity.
NORVANE_APP_EXPORT QCoro::Task<NodeProfile> nodeProfileFromStore(EncryptedFileStore& store,
                                                                 QList<QNetworkCookie> xCookies);

// Makes `profile` the store's whole content. Its X cookies wait in the store until the
// client's browser profile takes them (applyRestoredXCookies), so that they reach the
// web engine's own cookie store.
NORVANE_APP_EXPORT QCoro::Task<void> restoreIntoStore(EncryptedFileStore& store,
                                                      NodeProfile profile);

// At the client's start: the X cookies of a restored profile, if any, into the browser
// profile's cookie store (`cookies` makes it only then); then they leave the store. The
// number of cookies set.
NORVANE_APP_EXPORT QCoro::Task<int>
applyRestoredXCookies(EncryptedFileStore& store, std::function<QWebEngineCookieStore*()> cookies);

} // namespace norvane
