#include "app/application.h"

#include "app/my_window_listener.h"
#include "core/cloud/cloud_app_platform.h"
#include "core/env/env.h"
#include "core/injection/injection.h"
#include "core/logger/log.h"
#include "core/overlay/loading_overlay.h"
#include "core/storage/encrypted_file_store.h"
#include "feature/app/presentation/cubit/app_cubit.h"
#include "feature/control/control_service.h"
#include "feature/dashboard/uptime_tracker.h"
#include "feature/doctor/doctor_controller.h"
#include "feature/home/presentation/cubit/home_cubit.h"
#include "feature/ledger/activity_ledger.h"
#include "feature/ledger/activity_recorder.h"
#include "feature/profile/profile_settings.h"
#include "feature/resume/node_resume.h"
#include "feature/utils/close_watcher.h"
#include "feature/utils/desktop_webview.h"
#include "feature/utils/twitter_login_window.h"
#include "feature/utils/url_schemes.h"
#include "platform/deep_links.h"
#include "platform/package_info.h"
#include "theme/fonts.h"

#include <QApplication>
#include <QCoroTask>
#include <QEvent>
#include <QEventLoop>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>
#include <cstdio>
#include <functional>
#include <optional>

namespace norvane {

namespace {

// Gives the window-close handler a bounded moment to finish after the window is gone.
void finishCloseHandler(QCoro::Task<bool> handler) {
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(2500), &loop, &QEventLoop::quit);
    handler.then([&loop](bool) { loop.quit(); });
    loop.exec();
}

// Everything that must end with the main window: the X login window and every hidden
// page close, the node switches off (both connections closed with 1001), and the
// window-close handler closes the remote log sink after its final flush.
QCoro::Task<bool> shutDown(TwitterLoginWindow* loginWindow, HomeCubit* home) {
    if (loginWindow) {
        loginWindow->close();
    }
    DesktopWebview::closeAll();
    if (home) {
        co_await home->setActive(false);
    }
    co_return co_await MyWindowListener::onWindowClose();
}

std::unique_ptr<QApplication> makeApplication(int& argc, char** argv) {
    QCoreApplication::setOrganizationName(QStringLiteral("norvanenetwork"));
    QCoreApplication::setApplicationName(QStringLiteral("norvanenetwork"));
    // Both must come before the application object.
    registerUrlSchemes();
    QtWebEngineQuick::initialize();
    auto application = std::make_unique<QApplication>(argc, argv);
    // No display name: Qt would append it to the window's title, which is the program's name
    // alone.
    QApplication::setApplicationVersion(platform::PackageInfo::productVersion());
    QApplication::setDesktopFileName(QStringLiteral("norvanenetwork"));
    return application;
}

} // namespace

struct Application::Private {
    explicit Private(std::unique_ptr<QApplication> app)
        : application(std::move(app)) {}

    // First in, last out: everything below lives inside the application object.
    std::unique_ptr<QApplication> application;
    QStringList entryPointArguments;
    platform::DeepLinks deepLinks{Application::deepLinkScheme()};
    platform::PackageInfo packageInfo;
    LoadingOverlay overlay;
    std::unique_ptr<Injection> injection;
    std::unique_ptr<ActivityLedger> ledger;
    std::unique_ptr<ActivityRecorder> activity;
    std::unique_ptr<UptimeTracker> uptime;
    std::unique_ptr<ProfileSettings> profileSettings;
    std::unique_ptr<DoctorController> doctor;
    std::unique_ptr<NodeResume> nodeResume;
    std::unique_ptr<ControlService> control;
    std::unique_ptr<TwitterLoginWindow> twitterLoginWindow;
    std::unique_ptr<QQmlApplicationEngine> engine;
    std::optional<QCoro::Task<bool>> closeHandler;
};

Application::Application(int& argc, char** argv)
    : d(std::make_unique<Private>(makeApplication(argc, argv))) {}

Application::~Application() {
    // The window and its views go before the services they use; the ledger finishes
    // the writes asked for before it closes.
    d->engine.reset();
    d->doctor.reset();
    d->control.reset();
    d->nodeResume.reset();
    d->twitterLoginWindow.reset();
    d->uptime.reset();
    d->activity.reset();
    d->ledger.reset();
    d->injection.reset();
}

void Application::setEntryPointArguments(QStringList arguments) {
    d->entryPointArguments = std::move(arguments);
}

QString Application::deepLinkScheme() {
    return appEnv().deepLinkScheme();
}

platform::DeepLinks& Application::deepLinks() {
    return d->deepLinks;
}

QQuickWindow* Application::createMainWindow() {
    d->injection = std::make_unique<Injection>(&d->overlay);
    // Network::initialize() waits on nothing, so composition completes here.
    d->injection->configureDependencies();
    try {
        CloudAppPlatform::initializeApp(CloudAppOptions::fromEnv());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return nullptr;
    }

    AppCubit* session = &d->injection->appCubit();
    HomeCubit* node = &d->injection->homeCubit();
    d->profileSettings = std::make_unique<ProfileSettings>(ProfileSettings::defaultFilePath());
    d->nodeResume = std::make_unique<NodeResume>(session, node, d->profileSettings.get());
    d->control = std::make_unique<ControlService>(session, node, [this] { endWithMainWindow(); });

    d->twitterLoginWindow = std::make_unique<TwitterLoginWindow>(&d->injection->appCubit());
    HomeCubit& home = d->injection->homeCubit();
    d->ledger = std::make_unique<ActivityLedger>();
    d->activity = std::make_unique<ActivityRecorder>(d->ledger.get());
    d->activity->follow(&home);
    d->control->setLastTaskSource(d->activity.get());
    d->uptime = std::make_unique<UptimeTracker>();
    d->uptime->follow(&home);
    d->engine = std::make_unique<QQmlApplicationEngine>();
    QQmlApplicationEngine& engine = *d->engine;
    Log::configureLogger(&engine);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    qmlRegisterSingletonInstance("Norvane.Services", 1, 0, "Overlay", &d->overlay);
    qmlRegisterSingletonInstance("Norvane.Services", 1, 0, "Session", &d->injection->appCubit());
    qmlRegisterSingletonInstance("Norvane.Services", 1, 0, "Node", &home);
    qmlRegisterSingletonInstance("Norvane.Services", 1, 0, "Activity", d->activity.get());
    qmlRegisterSingletonInstance("Norvane.Services", 1, 0, "Uptime", d->uptime.get());
    qmlRegisterSingletonInstance("Norvane.Services", 1, 0, "DeepLinks", &d->deepLinks);
    qmlRegisterSingletonInstance("Norvane.Services", 1, 0, "PackageInfo", &d->packageInfo);
    qmlRegisterSingletonInstance("Norvane.Services", 1, 0, "Settings", d->profileSettings.get());
    d->doctor = std::make_unique<DoctorController>(DoctorSetup::forThisUser(),
                                                   &EncryptedFileStore::shared());
    qmlRegisterSingletonInstance("Norvane.Services", 1, 0, "Doctor", d->doctor.get());
    qmlRegisterSingletonInstance("Norvane.Services", 1, 0, "TwitterLoginWindow",
                                 d->twitterLoginWindow.get());

    QObject::connect(d->application.get(), &QGuiApplication::lastWindowClosed, d->application.get(),
                     [this] { endWithMainWindow(); });

    registerFonts();
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Norvane/qml/MyApp.qml")));
    const QList<QObject*> roots = engine.rootObjects();
    auto* window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.constFirst());
    if (window == nullptr) {
        std::fputs("The main window could not be created\n", stderr);
    } else {
        // Whatever else is open, closing the main window ends the program.
        window->installEventFilter(new CloseWatcher(window, [this] { endWithMainWindow(); }));
    }
    return window;
}

void Application::endWithMainWindow() {
    if (d->closeHandler) {
        return;
    }
    d->closeHandler.emplace(
        shutDown(d->twitterLoginWindow.get(), d->injection ? &d->injection->homeCubit() : nullptr));
    QMetaObject::invokeMethod(d->application.get(), &QCoreApplication::quit, Qt::QueuedConnection);
}

void Application::handleControlRequest(const QByteArray& request,
                                       std::function<void(const QByteArray&)> reply) {
    if (!d->control) {
        // No window was made: nothing to control. The caller drops the connection.
        return;
    }
    d->control->handle(request, std::move(reply));
}

int Application::exec() {
    const int code = QApplication::exec();
    if (d->closeHandler) {
        finishCloseHandler(std::move(*d->closeHandler));
        d->closeHandler.reset();
    }
    return code;
}

} // namespace norvane
