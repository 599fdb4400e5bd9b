#pragma once

namespace norvane {

// Registers the client's deep-link scheme with the web engine, so a web view hands an
// address of that scheme to the client instead of asking the system to open it. Must
// run before the application object is created; later calls do nothing.
void registerUrlSchemes();

// Whether registerUrlSchemes() ran in this process.
bool urlSchemesRegistered();

} // namespace norvane
