#include "feature/utils/x_site.h"

#include "core/env/env.h"

#include <QHostAddress>
#include <QStringBuilder>
#include <QUrl>

namespace norvane {

QString siteOfHost(const QString& host) {
    if (!QHostAddress(host).isNull()) {
        return host;
    }
    const QStringList labels = host.split(u'.');
    return labels.size() <= 2 ? host : labels.sliced(labels.size() - 2).join(u'.');
}

bool cookieBelongsTo(QString cookieDomain, const QString& site) {
    if (cookieDomain.startsWith(u'.')) {
        cookieDomain.remove(0, 1);
    }
    return cookieDomain == site || cookieDomain.endsWith(u'.' % site);
}

QStringList xSites() {
    QStringList sites{QStringLiteral("x.com"), QStringLiteral("twitter.com")};
    const QString configured = siteOfHost(QUrl(appEnv().twitterApiBaseUrl()).host());
    if (!configured.isEmpty() && !sites.contains(configured)) {
        sites.prepend(configured);
    }
    return sites;
}

} // namespace norvane
