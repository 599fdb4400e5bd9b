#pragma once

#include <QString>

class QWebEngineProfile;

namespace norvane {

class DeepLinkSchemeHandler;
class XSessionWatch;

// The one browser profile of the client, kept on disk under the user's application
// data folder ("webview2_userdata"). The X login window and the hidden scraping pages
// use it, so the X sign-in made in the one is present in the others.
class WebViewProfile {
public:
    // Created on first use, owned by the application object.
    static QWebEngineProfile* shared();
    // The deep-link handler of the shared profile; null when the scheme was not
    // registered before the application object was created.
    static DeepLinkSchemeHandler* deepLinkHandler();
    // What the shared profile's cookie store holds of X's session; null while this process
    // has not made the profile (its cookie database on disk is then up to date).
    static const XSessionWatch* xSessionWatch();
};

// The application data folder followed by "/webview2_userdata".
QString getUserDataFolderPath();

} // namespace norvane
