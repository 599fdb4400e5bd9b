#pragma once

#include "feature/connectivity/reachability_source.h"

namespace norvane {

// The operating system's view of the network (NetworkManager on Linux). Where no
// backend can be loaded, the machine counts as always online.
class OsReachability : public ReachabilitySource {
    Q_OBJECT
public:
    explicit OsReachability(QObject* parent = nullptr);

    bool isOnline() const override { return _online; }
    // False when no backend was found and the client takes the network as always online.
    bool isFollowing() const { return _following; }

private:
    void update();

    bool _online = true;
    bool _following = false;
};

} // namespace norvane
