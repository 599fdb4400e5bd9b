#pragma once

#include "norvane_app_export.h"

#include <QString>

namespace norvane {

// `norvanenetwork --doctor [--bundle FILE]`: runs the checks without starting the client
// (no window, no claim on the running instance), prints one line per check and, with a
// bundle path, writes the diagnostics bundle there (never over an existing file).
// Returns 0 when no check failed and the bundle (if asked for) was written, else 1. The
// client's own console output (its log, with traces) goes to standard error only when
// `verbose`.
NORVANE_APP_EXPORT int runDoctorCommand(int& argc, char** argv, const QString& bundlePath,
                                        bool verbose);

} // namespace norvane
