/*
 * Decides once per run whether to switch the node on again. It records the user's switches in the
 * settings and watches the session: a loading state marks the restore as begun, and the next state
 * that is not loading settles the matter.
 */
#include "feature/resume/node_resume.h"

#include "core/async/detached.h"
#include "core/logger/log.h"
#include "feature/app/presentation/cubit/app_cubit.h"
#include "feature/home/presentation/cubit/home_cubit.h"
#include "feature/profile/profile_settings.h"

namespace norvane {

NodeResume::NodeResume(AppCubit* session, HomeCubit* node, ProfileSettings* settings,
                       QObject* parent)
    : QObject(parent)
    , _session(session)
    , _node(node)
    , _settings(settings) {
    connect(node, &HomeCubit::switchedByUser, this,
            [settings](bool active) { settings->setNodeLeftOn(active); });
    connect(session, &AppCubit::stateChanged, this, &NodeResume::onSessionChanged);
}

void NodeResume::onSessionChanged() {
    const AppState& session = _session->state();
    // Stands before the _decided check because a logout can come long after the decision and must
    // still clear the flag.
    if (session.appAction == AppAction::successLogout) {
        _settings->setNodeLeftOn(false);
    }
    if (_decided) {
        return;
    }
    // The restore at start publishes "loading" first, then its outcome.
    if (session.status == RequestStatus::loading) {
        _restoring = true;
        return;
    }
    if (!_restoring) {
        return;
    }
    // Set before the conditions are tested, so a failed restore also uses up the one chance and a
    // later sign-in does not start the node.
    _decided = true;
    const bool restored = session.isWholeSession();
    if (!restored || !_settings->nodeLeftOn() || !_settings->resumeNodeAfterRestart()) {
        return;
    }
    // The node may already be on or connecting by now, so it is left alone.
    if (_node->state().isActive || _node->isConnecting()) {
        return;
    }
    Log::info(QStringLiteral("The node was on when the client ended: switching it on again"));
    startDetached(_node->setActive(true));
}

} // namespace norvane
