#pragma once

#include "feature/tray/tray_status.h"
#include "norvane_app_export.h"

#include <QColor>
#include <QIcon>

namespace norvane {

// The colour of the status dot on the tray icon.
NORVANE_APP_EXPORT QColor trayDotColor(TrayStatus status);

// The application's icon with a dot in its lower right corner in the status's colour,
// in the sizes trays ask for.
NORVANE_APP_EXPORT QIcon trayIcon(const QIcon& applicationIcon, TrayStatus status);

} // namespace norvane
