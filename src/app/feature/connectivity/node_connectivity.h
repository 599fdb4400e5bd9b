#pragma once

#include <QObject>
#include <memory>

namespace norvane {

class HomeCubit;
class ReachabilitySource;
class SleepDetector;

// Keeps the node in step with the machine: the network's coming and going, and waking
// from sleep.
class NodeConnectivity : public QObject {
    Q_OBJECT
public:
    // Both sources must outlive this object.
    NodeConnectivity(HomeCubit* node, ReachabilitySource* reachability, SleepDetector* sleep,
                     QObject* parent = nullptr);

    // Follows this machine's network and sleep; owns both sources.
    static std::unique_ptr<NodeConnectivity> forThisMachine(HomeCubit* node);
};

} // namespace norvane
