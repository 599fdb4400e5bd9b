#pragma once

#include <QString>
#include <QUrl>

namespace norvane {

// What an X page a task landed on says about the user's X session: usable, or X
// will not serve pages until the user signs in again, passes the account check, or
// its rate limit has passed.
enum class XPageState { usable, signedOut, locked, rateLimited };

// What the page check reads of a page: where it landed and its markers.
struct XPageSnapshot {
    QUrl address;
    QString title;
    // The start of the page's visible text.
    QString text;
    // The page shows the navigation of a signed-in viewer.
    bool signedInNavigation = false;
    // The page asks to sign in: a sign-in form's username field, or a sign-in dialog.
    bool signInPrompt = false;
};

// The check evaluated in the page: an expression whose value holds the markers.
QString xPageProbeScript();
// Reads the probe's value (JSON text, as the page serialised it) for a page at this
// address. Throws NorvaneError for anything but an object of the probe's shape.
XPageSnapshot readXPageProbe(const QString& json, const QUrl& address);

// Whether an address is on X's site: x.com, twitter.com and their subdomains, or the
// host and port of the X the client is configured for.
bool isXSiteAddress(const QUrl& address, const QUrl& configuredX);

// By the address (X's sign-in flow, its account-access check) first, then by the
// page's markers. Pages off X's site are always usable.
XPageState classifyXPage(const XPageSnapshot& page, const QUrl& configuredX);

// The reason a task is abandoned with when its page shows this state (none for usable).
QString xPageReason(XPageState state);

} // namespace norvane
