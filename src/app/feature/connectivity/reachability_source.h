#pragma once

#include <QObject>

namespace norvane {

// Where the client learns whether the machine is on a network. The node follows it:
// while offline it waits instead of spending reconnections.
class ReachabilitySource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isOnline() const = 0;

Q_SIGNALS:
    // Only on a change between online and offline.
    void onlineChanged(bool online);
};

} // namespace norvane
