#pragma once

#include "norvane_app_export.h"

namespace norvane {

// The application's entry point, called by the host program with its arguments
// (which the application does not read). Returns the process exit code.
NORVANE_APP_EXPORT int runApplication(int argc, char** argv);

} // namespace norvane
