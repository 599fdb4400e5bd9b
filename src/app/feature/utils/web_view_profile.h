#pragma once

#include <QString>

class QWebEngineProfile;

namespace norvane {

class DeepLinkSchemeHandler;
class LiveCookies;
class TaskAddressFence;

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
    // The cookie changes the shared profile saw in this run; null while this process has
    // not made the profile (its cookie database on disk is then up to date).
    static const LiveCookies* liveCookies();
    // The profile of task pages off X's site: off the record (nothing kept on disk),
    // without the X sign-in's cookies, every request through the fence. Created on
    // first use, owned by the application object.
    static QWebEngineProfile* apart();
    // The fence of task pages, owned by the profile apart() so that it outlives it.
    static TaskAddressFence* fence();
};

// The application data folder followed by "/webview2_userdata".
QString getUserDataFolderPath();

} // namespace norvane
