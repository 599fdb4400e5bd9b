#pragma once

#include "norvane_app_export.h"

namespace norvane {

// Registers the embedded "Spartan" and "Urbanist" faces with the font database. Call
// once after the application object exists and before the first screen is built.
// Returns false when a face could not be registered (the failure is logged).
NORVANE_APP_EXPORT bool registerFonts();

} // namespace norvane
