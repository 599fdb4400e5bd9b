#include "feature/status/node_status_line.h"

#include "feature/home/presentation/cubit/home_cubit.h"
#include "feature/x_session/x_session_health.h"

namespace norvane {

NodeStatusLine::NodeStatusLine(HomeCubit* node, QObject* parent)
    : QObject(parent)
    , _node(node) {
    connect(node, &HomeCubit::stateChanged, this, &NodeStatusLine::refresh);
    connect(node, &HomeCubit::retryChanged, this, &NodeStatusLine::refresh);
    connect(node, &HomeCubit::waitingForNetworkChanged, this, &NodeStatusLine::refresh);
    connect(node, &HomeCubit::taskProgress, this, &NodeStatusLine::onTask);
    _tick.setInterval(std::chrono::seconds(1));
    connect(&_tick, &QTimer::timeout, this, &NodeStatusLine::refresh);
    refresh();
}

void NodeStatusLine::followXSession(XSessionHealth* xSession) {
    _xSession = xSession;
    connect(xSession, &XSessionHealth::changed, this, &NodeStatusLine::refresh);
    refresh();
}

bool NodeStatusLine::reconnecting() const {
    return _reconnecting;
}

void NodeStatusLine::tryNow() {
    _node->retryNow();
}

void NodeStatusLine::onTask(const TaskEvent& event) {
    if (event.stage == TaskEvent::Stage::received) {
        _taskKind = event.kind;
        _taskUrl = event.url;
    }
    refresh();
}

void NodeStatusLine::refresh() {
    // The last task received is the one being worked on while scraping.
    const bool working = _node->state().isScraping;
    const NodePhase phase = nodePhase(*_node);
    const bool xUsable = !_xSession || !_xSession->paused();
    const QString text = statusLine({.phase = phase,
                                     .taskKind = working ? _taskKind : QString(),
                                     .taskUrl = working ? _taskUrl : QString(),
                                     .xNeedsSignIn = !xUsable && _xSession->needsSignIn(),
                                     .xRateLimited = !xUsable && !_xSession->needsSignIn(),
                                     .retryReason = _node->retryReason(),
                                     .retryInSeconds = _node->retryInSeconds()});
    const bool reconnecting = phase == NodePhase::Reconnecting;
    if (reconnecting != _tick.isActive()) {
        reconnecting ? _tick.start() : _tick.stop();
    }
    if (text != _text || reconnecting != _reconnecting) {
        _text = text;
        _reconnecting = reconnecting;
        Q_EMIT changed();
    }
}

} // namespace norvane
