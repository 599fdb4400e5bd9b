#pragma once

#include "feature/control/node_status.h"
#include "feature/home/presentation/cubit/task_event.h"

#include <QObject>
#include <QString>
#include <optional>

namespace norvane {

class AppCubit;
class ControlService;
class HomeCubit;

// What a client without a window tells its standard output, one plain line each: who is
// signed in, each change of the node's phase, each step of each task, and the notices the
// window would show.
class HeadlessStatusLines : public QObject {
    Q_OBJECT
public:
    HeadlessStatusLines(AppCubit* session, HomeCubit* node, const ControlService* control,
                        QObject* parent = nullptr);

    // One task step as a line.
    static QString describe(const TaskEvent& event);

private:
    void onSessionChanged();
    void onNodeChanged();
    static void print(const QString& line);

    AppCubit* _session;
    HomeCubit* _node;
    const ControlService* _control;
    QString _principal;
    std::optional<NodePhase> _phase;
};

} // namespace norvane
