#pragma once

#include "norvane_app_export.h"

#include <QString>

namespace norvane {

// A task kind as a user reads it: "Post", "Profile", "Follow list", or "Page" for every
// other kind (the worker reads any other kind as a page); empty for no kind.
NORVANE_APP_EXPORT QString taskKindInWords(const QString& kind);

} // namespace norvane
