#include "app/application.h"

#include "app/my_window_listener.h"
#include "core/async/detached.h"
#include "core/cloud/cloud_app_platform.h"
#include "core/env/env.h"
#include "core/injection/injection.h"
#include "core/logger/log.h"
#include "core/overlay/loading_overlay.h"
#include "core/storage/encrypted_file_store.h"
#include "core/storage/postgres_service.h"
#include "feature/app/presentation/cubit/app_cubit.h"
#include "feature/autostart/start_at_login.h"
#include "feature/backup/backup_controller.h"
#include "feature/backup/node_profile_store.h"
#include "feature/backup/profile_export.h"
#include "feature/connectivity/node_connectivity.h"
#include "feature/control/command_line.h"
#include "feature/control/control_service.h"
#include "feature/dashboard/uptime_tracker.h"
#include "feature/doctor/doctor_controller.h"
#include "feature/headless/headless_client.h"
#include "feature/home/presentation/cubit/home_cubit.h"
#include "feature/home/presentation/cubit/wallet_cubit.h"
#include "feature/ledger/activity_ledger.h"
#include "feature/ledger/activity_model.h"
#include "feature/ledger/activity_recorder.h"
#include "feature/memory/memory_release.h"
#include "feature/profile/profile_settings.h"
#include "feature/resume/node_resume.h"
#include "feature/status/node_status_line.h"
#include "feature/tray/node_tray.h"
#include "feature/update/package_version.h"
#include "feature/update/update_watcher.h"
#include "feature/utils/close_watcher.h"
#include "feature/utils/desktop_webview.h"
#include "feature/utils/twitter_login_window.h"
#include "feature/utils/url_schemes.h"
#include "feature/utils/web_engine_switches.h"
#include "feature/utils/web_view_profile.h"
#include "feature/x_session/x_session_health.h"
#include "platform/deep_links.h"
#include "platform/package_info.h"
#include "platform/scene_graph_backend.h"
#include "theme/fonts.h"

#include <QApplication>
#include <QCoroTask>
#include <QEvent>
#include <QEventLoop>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QWebEngineProfile>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>
#include <cstdio>
#include <functional>
#include <memory>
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
    // These must come before the application object.
    registerUrlSchemes();
    enforcePrivateNetworkAccess();
    QtWebEngineQuick::initialize();
    platform::sizeTextureAtlas();
    auto application = std::make_unique<QApplication>(argc, argv);
    const platform::SceneGraphChoice sceneGraph = platform::chooseSceneGraphBackend();
    Log::info((sceneGraph.software ? u"Scene graph: software, " : u"Scene graph: default, ") +
              sceneGraph.reason);
    // No display name: Qt would append it to the window's title, which is the program's name
    // alone.
    QApplication::setApplicationVersion(platform::PackageInfo::productVersion());
    QApplication::setDesktopFileName(QStringLiteral("norvanenetwork"));
    return application;
}

QCoro::Task<void> restoreXSignIn() {
    const int cookies = co_await applyRestoredXCookies(
        EncryptedFileStore::shared(), [] { return WebViewProfile::shared()->cookieStore(); });
    if (cookies > 0) {
        Log::info(QStringLiteral("The X sign-in of the restored node is in the browser profile"));
    }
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
    std::unique_ptr<MemoryRelease> memoryRelease;
    std::unique_ptr<ProfileSettings> profileSettings;
    std::unique_ptr<DoctorController> doctor;
    std::unique_ptr<NodeResume> nodeResume;
    std::unique_ptr<ControlService> control;
    std::unique_ptr<NodeStatusLine> statusLine;
    std::unique_ptr<NodeConnectivity> connectivity;
    std::unique_ptr<TwitterLoginWindow> twitterLoginWindow;
    // X session health: pauses scraping while X wants a new sign-in.
    std::unique_ptr<XSessionHealth> xSession;
    std::unique_ptr<QQmlApplicationEngine> engine;
    std::optional<QCoro::Task<bool>> closeHandler;
    // The tray and start at sign-in.
    std::unique_ptr<NodeTray> tray;
    StartAtLogin startAtLogin;
    std::function<void()> openWindow;
    // A package upgraded under the running client, and whether the user asked to restart.
    std::unique_ptr<UpdateWatcher> updates;
    // "Back up this node…".
    BackupController backup;
    bool restartRequested = false;
    bool servicesCreated = false;
};

Application::Application(int& argc, char** argv)
    : d(std::make_unique<Private>(makeApplication(argc, argv))) {}

Application::~Application() {
    // The window and its views go before the services they use; the ledger finishes
    // the writes asked for before it closes.
    d->engine.reset();
    d->tray.reset();
    d->xSession.reset();
    d->doctor.reset();
    d->control.reset();
    d->connectivity.reset();
    d->nodeResume.reset();
    d->twitterLoginWindow.reset();
    d->memoryRelease.reset();
    d->uptime.reset();
    if (d->injection && d->ledger) {
        d->injection->walletCubit().setLedger(nullptr);
    }
    d->activity.reset();
    d->ledger.reset();
    d->updates.reset();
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

bool Application::createServices() {
    if (d->servicesCreated) {
        return true;
    }
    d->injection = std::make_unique<Injection>(&d->overlay);
    // Network::initialize() waits on nothing, so composition completes here.
    d->injection->configureDependencies();
    try {
        CloudAppPlatform::initializeApp(CloudAppOptions::fromEnv());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return false;
    }

    AppCubit* session = &d->injection->appCubit();
    HomeCubit* node = &d->injection->homeCubit();
    d->profileSettings = std::make_unique<ProfileSettings>(ProfileSettings::defaultFilePath());
    d->nodeResume = std::make_unique<NodeResume>(session, node, d->profileSettings.get());
    ProfileSettings* settings = d->profileSettings.get();
    node->setKeepTrying(settings->keepTryingOnFailure());
    QObject::connect(settings, &ProfileSettings::changed, node,
                     [node, settings] { node->setKeepTrying(settings->keepTryingOnFailure()); });
    d->control = std::make_unique<ControlService>(session, node, [this] { endWithMainWindow(); });
    // The node follows the machine's network and wakes with it.
    d->connectivity = NodeConnectivity::forThisMachine(node);
    d->ledger = std::make_unique<ActivityLedger>();
    d->activity = std::make_unique<ActivityRecorder>(d->ledger.get());
    d->activity->follow(node);
    d->control->setLastTaskSource(d->activity.get());
    d->updates = std::make_unique<UpdateWatcher>(installedVersionPath(),
                                                 platform::PackageInfo::productVersion());
    d->updates->setRestarter([this] {
        d->restartRequested = true;
        endWithMainWindow();
    });
    d->control->setUpdateWatcher(d->updates.get());
    d->control->setProfileExporter(&exportNodeProfile);
    followOwedRewards(node);
    d->statusLine = std::make_unique<NodeStatusLine>(node);
    d->control->setStatusLine(d->statusLine.get());
    d->uptime = std::make_unique<UptimeTracker>();
    d->uptime->follow(node);
    // A node restored from a backup brings its X sign-in into the browser profile.
    startDetached(restoreXSignIn());
    // The remote log sink starts with the client: a backlog left by a crash is sent even
    // when no new error comes.
    PostgresService::instance();
    d->memoryRelease = std::make_unique<MemoryRelease>();
    d->memoryRelease->follow(node);
    d->servicesCreated = true;
    return true;
}

QQuickWindow* Application::createMainWindow() {
    if (!createServices()) {
        return nullptr;
    }
    HomeCubit& home = d->injection->homeCubit();
    d->twitterLoginWindow = std::make_unique<TwitterLoginWindow>(&d->injection->appCubit());
    d->tray = std::make_unique<NodeTray>(
        &d->injection->appCubit(), &home, d->profileSettings.get(),
        [this] {
            if (d->openWindow) {
                d->openWindow();
            }
        },
        [this] { endWithMainWindow(); });
    followXSession(d->twitterLoginWindow.get());
    d->tray->followXSession(d->xSession.get());
    d->tray->followUpdates(d->updates.get());
    d->tray->followStatusLine(d->statusLine.get());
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
    qmlRegisterSingletonInstance("Norvane.Services", 1, 0, "Tray", d->tray.get());
    qmlRegisterSingletonInstance("Norvane.Services", 1, 0, "StartAtLogin", &d->startAtLogin);
    d->doctor = std::make_unique<DoctorController>(DoctorSetup::forThisUser(),
                                                   &EncryptedFileStore::shared());
    qmlRegisterSingletonInstance("Norvane.Services", 1, 0, "Doctor", d->doctor.get());
    qmlRegisterSingletonInstance("Norvane.Services", 1, 0, "TwitterLoginWindow",
                                 d->twitterLoginWindow.get());
    qmlRegisterSingletonInstance("Norvane.Services", 1, 0, "XSession", d->xSession.get());
    qmlRegisterSingletonInstance("Norvane.Services", 1, 0, "Update", d->updates.get());
    qmlRegisterSingletonInstance("Norvane.Services", 1, 0, "Backup", &d->backup);
    qmlRegisterSingletonInstance("Norvane.Services", 1, 0, "StatusLine", d->statusLine.get());

    // Ended here, with the main window or by the tray's rules, never by Qt on its own.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(d->application.get(), &QGuiApplication::lastWindowClosed, d->application.get(),
                     [this] {
                         // The main window hidden in the tray: the last other window closed.
                         if (!d->tray->keepsRunningOnClose()) {
                             endWithMainWindow();
                         }
                     });

    registerFonts();
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Norvane/qml/MyApp.qml")));
    const QList<QObject*> roots = engine.rootObjects();
    auto* window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.constFirst());
    if (window == nullptr) {
        std::fputs("The main window could not be created\n", stderr);
    } else {
        // Whatever else is open, closing the main window ends the program.
        window->installEventFilter(new CloseWatcher(window, [this] { endWithMainWindow(); }));
        // Installed last, so it sees a close first: with the tray setting on, it hides.
        d->tray->watchClose(window);
    }
    return window;
}

void Application::endWithMainWindow(int exitCode) {
    if (d->closeHandler) {
        return;
    }
    if (d->tray) {
        d->tray->letWindowClose();
    }
    d->closeHandler.emplace(
        shutDown(d->twitterLoginWindow.get(), d->injection ? &d->injection->homeCubit() : nullptr));
    QMetaObject::invokeMethod(
        d->application.get(), [exitCode] { QCoreApplication::exit(exitCode); },
        Qt::QueuedConnection);
}

// Granted rewards are owed in the ledger until recorded and minted: settled from the start,
// again whenever the node is back on, and counted for the status and the screens.
void Application::followOwedRewards(HomeCubit* node) {
    WalletCubit* wallet = &d->injection->walletCubit();
    ActivityModel* history = d->activity->history();
    QObject::connect(wallet, &WalletCubit::owedChanged, history,
                     [wallet, history] { history->setOwedNotes(wallet->owedNotes()); });
    auto wasActive = std::make_shared<bool>(node->isActive());
    QObject::connect(node, &HomeCubit::stateChanged, wallet, [node, wallet, wasActive] {
        if (node->isActive() && !*wasActive) {
            wallet->settleOwedNow();
        }
        *wasActive = node->isActive();
    });
    d->control->setOwedMintCount([wallet] { return wallet->owedMints(); });
    ActivityRecorder* activity = d->activity.get();
    wallet->setLedger(d->ledger.get(), [activity](quint64 task) { return activity->keyOf(task); });
}

void Application::followXSession(TwitterLoginWindow* loginWindow) {
    d->xSession = std::make_unique<XSessionHealth>(&d->injection->authRepository(), loginWindow);
    d->xSession->follow(&d->injection->homeCubit());
    d->statusLine->followXSession(d->xSession.get());
}

void Application::prepareHeadless(bool verbose) {
    prepareHeadlessProcess(verbose);
}

int Application::execHeadless(const QString& link) {
    if (!createServices()) {
        return CommandLineOptions::exitFailure;
    }
    // Scraping pauses while X wants a new sign-in; signing in again takes the window.
    followXSession(nullptr);
    HeadlessClient client(&d->injection->appCubit(), &d->injection->homeCubit(), d->control.get(),
                          [this](int exitCode) { endWithMainWindow(exitCode); });
    client.start(link);
    return exec();
}

void Application::handleControlRequest(const QByteArray& request,
                                       std::function<void(const QByteArray&)> reply) {
    if (!d->control) {
        // No window was made: nothing to control. The caller drops the connection.
        return;
    }
    d->control->handle(request, std::move(reply));
}

void Application::setWindowOpener(std::function<void()> open) {
    d->openWindow = std::move(open);
}

bool Application::restartRequested() const {
    return d->restartRequested;
}

bool Application::startsInTray() const {
    return d->tray && d->tray->keepsRunningOnClose();
}

void Application::whenSessionRestored(std::function<void()> restored) {
    AppCubit* session = &d->injection->appCubit();
    // The main window's root page starts the restore, which publishes "loading" first and
    // then its outcome; it may be over already.
    if (session->state().status != RequestStatus::loading) {
        if (session->state().isWholeSession()) {
            restored();
        }
        return;
    }
    auto watch = std::make_shared<QMetaObject::Connection>();
    *watch = QObject::connect(session, &AppCubit::stateChanged, session,
                              [session, watch, restored = std::move(restored)] {
                                  if (session->state().status == RequestStatus::loading) {
                                      return;
                                  }
                                  QObject::disconnect(*watch);
                                  if (session->state().isWholeSession()) {
                                      restored();
                                  }
                              });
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
