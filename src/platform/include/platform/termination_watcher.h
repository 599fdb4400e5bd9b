#pragma once

#include "platform/norvane_platform_export.h"

#include <QObject>

namespace norvane::platform {

// Reports a request to end the process on the event loop: SIGTERM or SIGINT (a service
// manager, kill, Ctrl+C); on Windows, Ctrl+C and Ctrl+Break in the console. Meant for
// one owner per process, which then ends the process its own way; while it exists the
// signals no longer end the process by themselves.
class NORVANE_PLATFORM_EXPORT TerminationWatcher : public QObject {
    Q_OBJECT
public:
    explicit TerminationWatcher(QObject* parent = nullptr);
    ~TerminationWatcher() override;

Q_SIGNALS:
    void terminationRequested();
};

} // namespace norvane::platform
