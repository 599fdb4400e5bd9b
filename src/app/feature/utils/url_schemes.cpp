#include "feature/utils/url_schemes.h"

#include "core/env/deployment_values.h"

#include <QWebEngineUrlScheme>

namespace norvane {

namespace {

bool registered = false;

} // namespace

void registerUrlSchemes() {
    if (registered) {
        return;
    }
    // The configuration record reads settings at creation, too early here: the scheme
    // comes straight from the deployment values.
    QWebEngineUrlScheme scheme{QByteArray(deployment::deepLinkScheme)};
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    QWebEngineUrlScheme::registerScheme(scheme);
    registered = true;
}

bool urlSchemesRegistered() {
    return registered;
}

} // namespace norvane
