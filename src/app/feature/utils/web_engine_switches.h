#pragma once

#include <QByteArray>

namespace norvane {

// The engine's own guard for pages of the public internet: it refuses their requests
// to loopback and private addresses by the address it actually connects to. It stands
// behind the task fence where the engine follows a subresource's redirect before the
// request interceptor is asked (it catches most such redirects, not all). Pages on this
// machine or network are not affected. A public page served over https may still send
// the check's preflight (OPTIONS) there; it is refused unless the server opts in.
// Added to QTWEBENGINE_CHROMIUM_FLAGS, merged into a feature list already given; must
// run before the engine starts.
void enforcePrivateNetworkAccess();

// The engine switches with the guard's features added (the pure part, for tests).
QByteArray withPrivateNetworkAccess(const QByteArray& flags);

} // namespace norvane
