#pragma once

#include <QString>

class QLocalSocket;

namespace norvane::platform::single_instance_os {

// Where the per-user lock file and local socket of `key` live. Both are reachable by
// this user only; empty when there is no folder of this user's own to hold them.
QString lockFilePath(const QString& key);
QString serverName(const QString& key);

// From a second start, connected to the running instance: lets that instance bring its
// window to the front, which the system may otherwise allow only the program the user
// just started.
void allowToTakeForeground(QLocalSocket& connection);

// Whether the process at the other end of `connection` runs as this user.
bool peerIsThisUser(const QLocalSocket& connection);

} // namespace norvane::platform::single_instance_os
