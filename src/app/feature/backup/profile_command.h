#pragma once

#include "norvane_app_export.h"

#include <QString>

namespace norvane {

struct CommandLine;

// --export-profile and --import-profile: backs the node of this computer up into a node
// profile file, or restores one here, and returns the exit status. The passphrase comes
// from --passphrase-file or, without it, from the terminal (twice for a backup). Both hold
// the single-instance claim (`instanceKey`) while they work, so no client starts under
// them; a restore refuses while a client runs, a backup is made by the running client.
NORVANE_APP_EXPORT int runProfileCommand(int& argc, char** argv, const CommandLine& commandLine,
                                         const QString& instanceKey);

} // namespace norvane
