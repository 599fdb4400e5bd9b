#pragma once

#include <QQuickWindow>
#include <QString>
#include <memory>

namespace norvane::bench {

// Appends `line` to the file NORVANE_HOST_TRACE names, as the client's host trace does, so
// that the same tools time a floor and the client.
void traceLine(const QString& line);

// A window of the client's size with a little text, shown; traces "first-frame" once its
// first frame is on screen.
std::unique_ptr<QQuickWindow> showFloorWindow();

} // namespace norvane::bench
