#pragma once

#include "feature/connectivity/reachability_source.h"

namespace norvane {

// For a gateway on this machine: no change of the machine's network matters to it.
class AlwaysOnline : public ReachabilitySource {
    Q_OBJECT
public:
    using ReachabilitySource::ReachabilitySource;

    bool isOnline() const override { return true; }
};

} // namespace norvane
