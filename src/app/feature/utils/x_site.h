#pragma once

#include "norvane_app_export.h"

#include <QString>
#include <QStringList>

namespace norvane {

// The site of a host as cookies count it: its last two labels (x.com for api.x.com), or
// the host itself when it is an address.
NORVANE_APP_EXPORT QString siteOfHost(const QString& host);

// Whether a cookie's domain (with or without its leading dot) is `site` or below it.
NORVANE_APP_EXPORT bool cookieBelongsTo(QString cookieDomain, const QString& site);

// X's sites: the configured X API's, and x.com and twitter.com.
NORVANE_APP_EXPORT QStringList xSites();

} // namespace norvane
