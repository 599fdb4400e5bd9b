#include "platform/deep_links.h"

#include <QUrl>
#include <utility>

namespace norvane::platform {

DeepLinks::DeepLinks(QString scheme, QObject* parent)
    : QObject(parent)
    , _scheme(std::move(scheme)) {}

QString DeepLinks::takeInitialLink() {
    QString link = std::exchange(_initialLink, QString());
    if (!link.isEmpty()) {
        Q_EMIT initialLinkChanged();
    }
    return link;
}

void DeepLinks::setInitialLink(const QString& link) {
    const QString accepted = accepts(link) ? link : QString();
    if (accepted != _initialLink) {
        _initialLink = accepted;
        Q_EMIT initialLinkChanged();
    }
}

void DeepLinks::report(const QString& link) {
    if (accepts(link)) {
        Q_EMIT linkReceived(link);
    }
}

bool DeepLinks::isLinkOfScheme(const QString& text, const QString& scheme) {
    if (scheme.isEmpty() || !text.startsWith(scheme + u':', Qt::CaseInsensitive)) {
        return false;
    }
    return QUrl(text, QUrl::TolerantMode).isValid();
}

QString DeepLinks::launchLink(const QStringList& arguments, const QString& scheme) {
    for (const QString& argument : arguments) {
        if (isLinkOfScheme(argument, scheme)) {
            return argument;
        }
    }
    return {};
}

} // namespace norvane::platform
