/*
 * Takes the bytes of a command, acts on the session and node controllers, and sends the answer
 * through the reply callback. Status, quit and refusals are answered during the call. The browser
 * session check and the backup run as detached coroutines that answer when they finish. A node
 * switch that is not yet at its goal is handed to a waiting object, which polls the phase until it
 * is reached, has failed or runs out of time. That phase comes from one function, so the status
 * and the switch agree on where the node is.
 */
#include "feature/control/control_service.h"

#include "core/async/detached.h"
#include "feature/app/presentation/cubit/app_cubit.h"
#include "feature/control/control_answer.h"
#include "feature/control/control_request.h"
#include "feature/control/x_session_answer.h"
#include "feature/home/presentation/cubit/home_cubit.h"
#include "feature/status/node_status_line.h"
#include "feature/update/update_watcher.h"
#include "platform/package_info.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace norvane {

namespace {

using Command = ControlRequest::Command;

// Waits for the node to reach a phase, and answers the command with the outcome.
class NodeSwitchWait : public QObject {
public:
    // The node is the parent, so a wait still pending goes away with it. Each poll also reads the
    // service through a plain pointer, so the service has to live as long as the wait.
    NodeSwitchWait(const ControlService* service, HomeCubit* node, bool on,
                   ControlService::Reply reply, const ControlService::Timings& timings)
        : QObject(node)
        , _service(service)
        , _node(node)
        , _on(on)
        , _reply(std::move(reply)) {
        _deadline.setRemainingTime(on ? timings.nodeOnLimit : timings.nodeOffLimit);
        // For the message only, cut to whole seconds: a limit of 1500 ms reads as 1 s.
        _limitSeconds = std::chrono::duration_cast<std::chrono::seconds>(on ? timings.nodeOnLimit
                                                                            : timings.nodeOffLimit)
                            .count();
        // A notice lives in one state only: keep the last one as the reason of a failure.
        connect(node, &HomeCubit::stateChanged, this, [this] {
            if (_node->state().snackbarMessage) {
                _notice = *_node->state().snackbarMessage;
            }
        });
        connect(&_poll, &QTimer::timeout, this, &NodeSwitchWait::check);
        // The first check comes one interval from now, 200 ms by default, not at once. That
        // matters when switching on, as check() takes an Off phase for a failed attempt.
        _poll.start(timings.poll);
    }

private:
    // The wanted phase is tested before the deadline, so a node that arrives just as time runs out
    // still counts as a success. The Offline and Off branches hold for switching on only;
    // switching off simply waits for Off or the deadline.
    void check() {
        const NodePhase phase = _service->phase();
        const NodePhase wanted = _on ? NodePhase::On : NodePhase::Off;
        if (phase == wanted) {
            finish(ControlAnswer::success({{QStringLiteral("node"), textForm(phase)}}));
        } else if (_on && phase == NodePhase::Offline) {
            // The command fails, but nothing here switches the node off again, hence the wording.
            finish(ControlAnswer::failure(
                QStringLiteral("The node is switched on but the network is offline: it connects "
                               "once the network returns")));
        } else if (_on && phase == NodePhase::Off) {
            finish(ControlAnswer::failure(_notice.isEmpty()
                                              ? QStringLiteral("The node could not be switched on")
                                              : u"The node could not be switched on: " + _notice));
        } else if (_deadline.hasExpired()) {
            // Gives for example "The node was still connecting after 100 s". The node is left in
            // the phase it is in.
            QString answer = QStringLiteral("The node was still %1 after %2 s")
                                 .arg(textForm(phase))
                                 .arg(_limitSeconds);
            if (phase == NodePhase::Reconnecting) {
                answer += u": " + _node->retryReason();
            }
            finish(ControlAnswer::failure(answer));
        }
    }

    void finish(const ControlAnswer& answer) {
        // Stopping first keeps check() from running again and replying twice, should the reply
        // process events. Deletion is deferred because this runs inside a signal of _poll, a
        // member that would be destroyed with the object.
        _poll.stop();
        _reply(answer.toJson());
        deleteLater();
    }

    const ControlService* _service;
    HomeCubit* _node;
    bool _on;
    ControlService::Reply _reply;
    QDeadlineTimer _deadline;
    qint64 _limitSeconds = 0;
    QString _notice;
    QTimer _poll;
};

} // namespace

ControlService::ControlService(AppCubit* session, HomeCubit* node, std::function<void()> quit,
                               Timings timings, QObject* parent)
    : QObject(parent)
    , _session(session)
    , _node(node)
    , _quit(std::move(quit))
    , _timings(timings) {
    // The uptime in the status counts from here, the creation of this service.
    _started.start();
}

// The order decides when several of these hold: active wins over the rest, and waiting for the
// network wins over reconnecting. Off is what remains when none does.
NodePhase nodePhase(const HomeCubit& node) {
    if (node.state().isActive) {
        return NodePhase::On;
    }
    if (node.isWaitingForNetwork()) {
        return NodePhase::Offline;
    }
    if (node.isReconnecting()) {
        return NodePhase::Reconnecting;
    }
    return node.isConnecting() ? NodePhase::Connecting : NodePhase::Off;
}

NodePhase ControlService::phase() const {
    return nodePhase(*_node);
}

QJsonObject ControlService::status() const {
    // The values are positional and must follow the field order of NodeStatus. It refers to the
    // two states instead of owning them, so it is turned into JSON within the same expression. A
    // source that was not set yields an empty value, or 0 for the owed mints. Milliseconds are cut
    // to whole seconds: 59999 gives 59.
    return NodeStatus{_session->state(),
                      _node->state(),
                      phase(),
                      _lastTasks ? _lastTasks->lastTask() : std::nullopt,
                      _started.elapsed() / 1000,
                      platform::PackageInfo::productVersion(),
                      _updates ? _updates->version() : QString(),
                      _owedMints ? _owedMints() : 0,
                      _node->retryInSeconds(),
                      _node->retryReason(),
                      _statusLine ? _statusLine->text() : QString()}
        .toJson();
}

void ControlService::handle(const QByteArray& request, Reply reply) {
    const auto parsed = ControlRequest::fromJson(request);
    if (const auto* error = std::get_if<QString>(&parsed)) {
        reply(ControlAnswer::failure(u"Refused a malformed command: " + *error).toJson());
        return;
    }
    switch (std::get<ControlRequest>(parsed).command) {
    case Command::Status:
        reply(ControlAnswer::success(status()).toJson());
        return;
    case Command::NodeOn:
        switchNode(true, reply);
        return;
    case Command::NodeOff:
        switchNode(false, reply);
        return;
    case Command::Quit:
        // The caller waits for this process to end.
        reply(ControlAnswer::success({{QStringLiteral("pid"), QCoreApplication::applicationPid()}})
                  .toJson());
        // Quitting waits for the next turn of the event loop, so the reply goes first and this
        // call returns before the client starts to end.
        QTimer::singleShot(0, this, [this] { _quit(); });
        return;
    case Command::XSession:
        // The reply is a parameter, not a capture: a coroutine keeps its parameters in its own
        // frame, while captures would be gone with the temporary lambda at the first suspension.
        startDetached([](Reply answer) -> QCoro::Task<void> {
            answer((co_await xSessionAnswer()).toJson());
        }(reply));
        return;
    case Command::ExportProfile:
        exportProfile(std::get<ControlRequest>(parsed), reply);
        return;
    }
}

void ControlService::exportProfile(const ControlRequest& request, const Reply& reply) {
    // Calling an empty std::function would throw.
    if (!_exportProfile) {
        reply(ControlAnswer::failure(QStringLiteral("This client cannot make a backup")).toJson());
        return;
    }
    // All that the backup needs is passed by value, as the request belongs to handle() and is gone
    // once that returns.
    startDetached([](ProfileExporter exporter, QString file, QByteArray passphrase,
                     Reply answer) -> QCoro::Task<void> {
        answer((co_await exporter(std::move(file), std::move(passphrase))).toJson());
    }(_exportProfile, request.file, request.passphrase.toUtf8(), reply));
}

QString ControlService::refusalToSwitchOn() const {
    const AppState& session = _session->state();
    // Tested first, so that a sign-in still being restored is reported as temporary and not as
    // missing.
    if (session.status == RequestStatus::loading) {
        return QStringLiteral("The saved sign-in is still being restored; try again in a moment");
    }
    if (!session.iid) {
        return QStringLiteral("Not signed in: sign in once with the window on this machine");
    }
    if (!session.twitter || !session.isLoggedIn) {
        return QStringLiteral("No X account is linked: link one with the window first");
    }
    return {};
}

void ControlService::switchNode(bool on, const Reply& reply) {
    const NodePhase wanted = on ? NodePhase::On : NodePhase::Off;
    // Nothing to do, so the answer needs no wait and no look at the sign-in.
    if (phase() == wanted) {
        reply(ControlAnswer::success({{QStringLiteral("node"), textForm(wanted)}}).toJson());
        return;
    }
    // Switching off skips these checks and works without a sign-in or a linked account.
    if (on) {
        const QString refusal = refusalToSwitchOn();
        if (!refusal.isEmpty()) {
            reply(ControlAnswer::failure(refusal).toJson());
            return;
        }
    }
    // Already on its way on: wait for it rather than start over (a wait for the next
    // attempt ends now).
    if (on && phase() == NodePhase::Reconnecting) {
        _node->retryNow();
    } else if (!(on && phase() == NodePhase::Connecting)) {
        // Reached for every switch-off, and for a switch-on from Off or Offline.
        _node->setActiveFromView(on);
    }
    // The wait deletes itself after answering. Each command gets its own, so if a later "off"
    // takes the node to Off, an earlier "on" still waiting answers with a failure.
    new NodeSwitchWait(this, _node, on, reply, _timings);
}

} // namespace norvane
