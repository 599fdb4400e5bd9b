#include "app/application.h"
#include "control_command.h"
#include "feature/backup/profile_command.h"
#include "feature/control/command_line.h"
#include "feature/doctor/doctor_command.h"
#include "host_trace.h"
#include "platform/com_apartment.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/deep_links.h"
#include "platform/free_memory.h"
#include "platform/package_info.h"
#include "platform/program_restart.h"
#include "platform/single_instance.h"
#include "platform/window_manager.h"
#include "platform/window_theme.h"
#include "screen_probe.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QQuickWindow>
#include <cstdio>

namespace {

// The main window's place and size in logical pixels.
constexpr QPoint windowOrigin{10, 10};
constexpr QSize windowSize{1280, 720};

// How long a second start waits for the running instance to take its link.
constexpr std::chrono::seconds handOffLimit{20};

const QString instanceKey = QStringLiteral("norvanenetwork");

void printLine(std::FILE* stream, const QString& text) {
    std::fputs(qUtf8Printable(text), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

QIcon windowIcon() {
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/norvanenetwork/png/norvanenetwork-%1.png").arg(size));
    }
    return icon;
}

// --minimized: into the tray where the user keeps the client there, else the window
// shows minimised.
void startMinimized(const norvane::Application& application,
                    norvane::platform::WindowManager& windowManager, QQuickWindow* window,
                    const norvane::host::HostTrace& trace) {
    if (application.startsInTray()) {
        trace.record(QStringLiteral("tray"));
        return;
    }
    QObject::connect(
        &windowManager, &norvane::platform::WindowManager::shown, window,
        [window] { window->showMinimized(); }, Qt::SingleShotConnection);
    windowManager.showAtFirstFrame();
}

// Asked for by "Restart now" once a newer version was installed under the client.
struct Restart {
    bool wanted = false;
    QString program;
};

// The client itself, windowed or headless, once the command line asked for it.
int runClient(int argc, char** argv, const norvane::CommandLine& commandLine,
              const QStringList& arguments, Restart& restart) {
    using namespace norvane;
    using host::HostTrace;

    if (commandLine.headless) {
        Application::prepareHeadless(commandLine.verbose);
    }
    const platform::ComApartment comApartment;
    Application application(argc, argv);
    // Where a restart finds the program: the path it was started from, which an upgrade
    // fills with the new version.
    restart.program = QCoreApplication::applicationFilePath();
    application.setEntryPointArguments(arguments);
    const QString launchLink = platform::DeepLinks::launchLink(
        commandLine.link.isEmpty() ? commandLine.positional : QStringList{commandLine.link},
        Application::deepLinkScheme());
    if (!commandLine.link.isEmpty() && launchLink.isEmpty()) {
        printLine(stderr,
                  u"norvanenetwork: --link takes a " + Application::deepLinkScheme() + u":// link");
        return CommandLineOptions::exitUsage;
    }

    platform::SingleInstance instance(instanceKey);
    const platform::SingleInstance::Role role = instance.claim();
    if (role == platform::SingleInstance::Role::Unavailable) {
        // Without the lock a client may run unseen: no second node on the same store.
        const QString reason = instance.error();
        if (!commandLine.headless && instance.handOff(launchLink, handOffLimit)) {
            return 0;
        }
        printLine(stderr, u"norvanenetwork: cannot hold the single-instance lock (" + reason +
                              u"), so no client starts; see --status");
        return CommandLineOptions::exitFailure;
    }
    if (role == platform::SingleInstance::Role::Secondary) {
        if (commandLine.headless) {
            printLine(stderr, QStringLiteral("norvanenetwork: a client is already running for "
                                             "this user; see --status, --node and --quit"));
            return CommandLineOptions::exitFailure;
        }
        if (instance.handOff(launchLink, handOffLimit)) {
            return 0;
        }
        std::fprintf(stderr, "norvanenetwork is already running: %s\n",
                     qUtf8Printable(instance.error()));
        return 1;
    }

    instance.setRequestHandler(
        [&application](const QByteArray& request, platform::SingleInstance::Reply reply) {
            application.handleControlRequest(request, std::move(reply));
        });
    if (commandLine.headless) {
        return application.execHeadless(launchLink);
    }

    QGuiApplication::setWindowIcon(windowIcon());
    const HostTrace trace;
    platform::DeepLinks& deepLinks = application.deepLinks();
    QObject::connect(&deepLinks, &platform::DeepLinks::linkReceived, &deepLinks,
                     [&trace](const QString& link) {
                         trace.record(u"link received " + HostTrace::digest(link));
                     });
    deepLinks.setInitialLink(launchLink);
    if (!deepLinks.initialLink().isEmpty()) {
        trace.record(u"link initial " + HostTrace::digest(deepLinks.initialLink()));
    }

    QQuickWindow* window = application.createMainWindow();
    if (window == nullptr) {
        return 1;
    }
    platform::WindowManager windowManager(window);
    windowManager.place(windowOrigin, windowSize);
    platform::WindowTheme::follow(window);
    trace.record(u"window " + QString::number(window->winId()));
    host::ScreenProbe probe;
    probe.listenIfAsked();

    QObject::connect(&windowManager, &platform::WindowManager::firstFrameRendered, window,
                     [&trace] { trace.record(QStringLiteral("first-frame")); });
    QObject::connect(&windowManager, &platform::WindowManager::shown, window, [&trace, window] {
        const QRect geometry = window->geometry();
        trace.record(QStringLiteral("shown %1 %2 %3 %4 %5")
                         .arg(geometry.x())
                         .arg(geometry.y())
                         .arg(geometry.width())
                         .arg(geometry.height())
                         .arg(window->devicePixelRatio()));
    });
    if (trace.enabled()) {
        // The home screen of a restored session on screen: the first frame synchronised
        // after the restore.
        application.whenSessionRestored([&trace, window] {
            QObject::connect(
                window, &QQuickWindow::afterAnimating, window,
                [&trace, window] {
                    QObject::connect(
                        window, &QQuickWindow::frameSwapped, window,
                        [&trace] { trace.record(QStringLiteral("dashboard")); },
                        Qt::SingleShotConnection);
                },
                Qt::SingleShotConnection);
            window->update();
        });
    }
    // Shown and raised from the tray as from a second start, also when it was never shown.
    const auto openWindow = [&windowManager] {
        windowManager.showAtFirstFrame();
        windowManager.bringToFront();
    };
    application.setWindowOpener(openWindow);
    QObject::connect(&instance, &platform::SingleInstance::handedOff, &windowManager,
                     [&](const QString& link) {
                         openWindow();
                         trace.record(QStringLiteral("front"));
                         deepLinks.report(link);
                     });

    if (commandLine.action == CommandLine::Action::Minimized) {
        startMinimized(application, windowManager, window, trace);
    } else {
        windowManager.showAtFirstFrame();
    }
    const int exitCode = application.exec();
    restart.wanted = application.restartRequested();
    return exitCode;
}

} // namespace

int main(int argc, char** argv) {
    using namespace norvane;

    // Before any thread exists.
    platform::limitAllocatorArenas();
    platform::attachParentConsole();
    const QStringList arguments = platform::entryPointArguments(argc, argv);
    const CommandLine commandLine = CommandLineOptions::parse(arguments);
    // Answered before anything starts: no window, no network, no claim on the instance.
    if (!commandLine.error.isEmpty()) {
        printLine(stderr, u"norvanenetwork: " + commandLine.error);
        return CommandLineOptions::exitUsage;
    }
    if (commandLine.action == CommandLine::Action::Help) {
        std::fputs(qUtf8Printable(CommandLineOptions::helpText(instanceKey)), stdout);
        return CommandLineOptions::exitSuccess;
    }
    if (commandLine.action == CommandLine::Action::Version) {
        printLine(stdout, instanceKey + u' ' + platform::PackageInfo::productVersion());
        return CommandLineOptions::exitSuccess;
    }
    // The setup check runs alone: no window, no claim on the instance.
    if (commandLine.action == CommandLine::Action::Doctor) {
        return runDoctorCommand(argc, argv, commandLine.bundlePath, commandLine.verbose);
    }
    if (commandLine.action == CommandLine::Action::ExportProfile ||
        commandLine.action == CommandLine::Action::ImportProfile) {
        return runProfileCommand(argc, argv, commandLine, instanceKey);
    }
    if (commandLine.isControlCommand()) {
        // The names the client runs under: they place its data folder, where the runtime
        // folder may be.
        QCoreApplication::setOrganizationName(instanceKey);
        QCoreApplication::setApplicationName(instanceKey);
        const QCoreApplication core(argc, argv);
        platform::SingleInstance instance(instanceKey);
        return runControlCommand(commandLine, instance);
    }

    Restart restart;
    const int exitCode = runClient(argc, argv, commandLine, arguments, restart);
    if (restart.wanted) {
        // Everything of this run has ended: the instance is free for the new program.
        QString error;
        platform::restartAs(restart.program, {}, &error);
        if (!error.isEmpty()) {
            printLine(stderr, u"norvanenetwork: could not start the updated program: " + error);
            return CommandLineOptions::exitFailure;
        }
    }
    return exitCode;
}
