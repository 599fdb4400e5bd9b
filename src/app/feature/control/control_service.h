#pragma once

#include "core/async/task.h"
#include "feature/control/control_answer.h"
#include "feature/control/node_status.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <chrono>
#include <functional>

namespace norvane {

class AppCubit;
class HomeCubit;
class LastTaskSource;
class UpdateWatcher;
class NodeStatusLine;
struct ControlRequest;

// The running client's side of command-line control: reads a command, acts on the session
// and node controllers, and answers once the command's outcome is known.
class ControlService : public QObject {
    Q_OBJECT
public:
    struct Timings {
        // Switching on may wait out the gateway's NODE watchdog.
        std::chrono::milliseconds nodeOnLimit{std::chrono::seconds(100)};
        std::chrono::milliseconds nodeOffLimit{std::chrono::seconds(20)};
        std::chrono::milliseconds poll{std::chrono::milliseconds(200)};
    };

    using Reply = std::function<void(const QByteArray& answer)>;

    // `quit` ends the client as closing its window does.
    ControlService(AppCubit* session, HomeCubit* node, std::function<void()> quit, Timings timings,
                   QObject* parent = nullptr);
    ControlService(AppCubit* session, HomeCubit* node, std::function<void()> quit,
                   QObject* parent = nullptr)
        : ControlService(session, node, std::move(quit), Timings{}, parent) {}

    // May be null (then lastTask is null); must outlive this service.
    void setLastTaskSource(const LastTaskSource* source) { _lastTasks = source; }
    // Where `--status` learns of a package upgraded under the running client.
    void setUpdateWatcher(const UpdateWatcher* updates) { _updates = updates; }
    // How "exportProfile" backs the node up: into the file, sealed with the passphrase.
    using ProfileExporter = std::function<QCoro::Task<ControlAnswer>(QString, QByteArray)>;
    void setProfileExporter(ProfileExporter exporter) { _exportProfile = std::move(exporter); }
    // How many granted rewards wait to be recorded and minted.
    void setOwedMintCount(std::function<int()> count) { _owedMints = std::move(count); }
    // May be null (then statusLine is null); must outlive this service.
    void setStatusLine(const NodeStatusLine* line) { _statusLine = line; }

    // Answers `request` through `reply`, now or once the command is done.
    void handle(const QByteArray& request, Reply reply);

    NodePhase phase() const;
    QJsonObject status() const;

private:
    void switchNode(bool on, const Reply& reply);
    void exportProfile(const ControlRequest& request, const Reply& reply);
    // Why the node cannot be switched on now; empty when it can.
    QString refusalToSwitchOn() const;

    AppCubit* _session;
    HomeCubit* _node;
    std::function<void()> _quit;
    Timings _timings;
    const LastTaskSource* _lastTasks = nullptr;
    const UpdateWatcher* _updates = nullptr;
    std::function<int()> _owedMints;
    ProfileExporter _exportProfile;
    const NodeStatusLine* _statusLine = nullptr;
    QElapsedTimer _started;
};

} // namespace norvane
