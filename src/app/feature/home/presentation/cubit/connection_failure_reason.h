#pragma once

#include "norvane_app_export.h"

#include <QString>

namespace norvane {

// What the user reads about a failed connection, from the error the connection or
// the replica reported: "The network refused the connection (503)".
NORVANE_APP_EXPORT QString connectionFailureReason(const QString& error);

// The reason for a close by the gateway, and for a NODE connection that never came.
NORVANE_APP_EXPORT QString connectionClosedReason();
NORVANE_APP_EXPORT QString noNodeConnectionReason();

} // namespace norvane
