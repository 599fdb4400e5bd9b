#pragma once

#include "platform/norvane_platform_export.h"

#include <QObject>

namespace norvane::platform {

// Reports the process's interrupt signal (Ctrl+C in a console) on the event loop.
class NORVANE_PLATFORM_EXPORT InterruptWatcher : public QObject {
    Q_OBJECT
public:
    explicit InterruptWatcher(QObject* parent = nullptr);
    ~InterruptWatcher() override;

Q_SIGNALS:
    void interrupted();
};

} // namespace norvane::platform
