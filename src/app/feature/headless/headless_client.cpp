#include "feature/headless/headless_client.h"

#include "core/async/detached.h"
#include "core/logger/console_printer.h"
#include "core/storage/postgres_service.h"
#include "feature/control/command_line.h"
#include "feature/headless/headless_sign_in.h"
#include "feature/headless/headless_status_lines.h"
#include "feature/home/presentation/cubit/home_cubit.h"
#include "platform/termination_watcher.h"

#include <QGuiApplication>
#include <QPointer>
#include <cstdio>

namespace norvane {

void prepareHeadlessProcess(bool verbose) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Standard output is for the user (or the journal): the events, unless asked for all.
    ConsolePrinter::setDetail(verbose ? ConsoleDetail::everything : ConsoleDetail::eventsOnly);
    PostgresService::leaveInterruptToOwner();
}

HeadlessClient::HeadlessClient(AppCubit* session, HomeCubit* node, const ControlService* control,
                               std::function<void(int)> end, QObject* parent)
    : QObject(parent)
    , _session(session)
    , _node(node)
    , _end(std::move(end))
    , _lines(new HeadlessStatusLines(session, node, control, this))
    , _termination(new platform::TerminationWatcher(this)) {
    // Hidden pages are windows too: the last one closing must not end the client.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    connect(_termination, &platform::TerminationWatcher::terminationRequested, this,
            [this] { _end(CommandLineOptions::exitSuccess); });
}

HeadlessClient::~HeadlessClient() = default;

void HeadlessClient::start(const QString& link) {
    startDetached(signIn(link));
}

QCoro::Task<void> HeadlessClient::signIn(QString link) {
    const QPointer<HeadlessClient> self(this);
    HeadlessSignIn signIn(_session);
    const std::optional<QString> refusal = co_await signIn.run(std::move(link));
    // The client may have ended meanwhile (a termination signal during the sign-in).
    if (!self) {
        co_return;
    }
    if (refusal) {
        std::fprintf(stderr, "norvanenetwork: %s\n", qUtf8Printable(*refusal));
        std::fflush(stderr);
        _end(CommandLineOptions::exitNotSignedIn);
        co_return;
    }
    // What the home page loads as it opens: the account, the network quality, the wallet.
    _node->getData();
}

} // namespace norvane
