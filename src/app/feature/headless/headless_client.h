#pragma once

#include "core/async/task.h"

#include <QObject>
#include <QString>
#include <functional>

namespace norvane {

class AppCubit;
class ControlService;
class HeadlessStatusLines;
class HomeCubit;

namespace platform {
class TerminationWatcher;
}

// Before the application object exists: the process runs without a display (the
// offscreen platform; hidden pages work there too), and the interrupt signal is left to
// the client, which ends as a --quit ends it. Standard output gets the event lines alone,
// unless `verbose`.
void prepareHeadlessProcess(bool verbose);

// A client without a window, over composed services: signs in, prints status lines and
// ends on SIGTERM or SIGINT the way --quit ends it. Not signed in once the sign-in is
// done: ends with exitNotSignedIn, the reason on standard error.
class HeadlessClient : public QObject {
    Q_OBJECT
public:
    // `end` ends the client with the given exit code, as closing the window does.
    HeadlessClient(AppCubit* session, HomeCubit* node, const ControlService* control,
                   std::function<void(int)> end, QObject* parent = nullptr);
    ~HeadlessClient() override;

    void start(const QString& link);

private:
    QCoro::Task<void> signIn(QString link);

    AppCubit* _session;
    HomeCubit* _node;
    std::function<void(int)> _end;
    HeadlessStatusLines* _lines;
    platform::TerminationWatcher* _termination;
};

} // namespace norvane
