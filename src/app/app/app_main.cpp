#include "app/app_main.h"

#include "app/my_window_listener.h"
#include "core/cloud/cloud_app_platform.h"
#include "core/injection/injection.h"
#include "core/logger/log.h"
#include "core/overlay/loading_overlay.h"
#include "feature/app/presentation/cubit/app_cubit.h"
#include "feature/home/presentation/cubit/home_cubit.h"

#include <QApplication>
#include <QCoroTask>
#include <QEventLoop>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>
#include <cstdio>

namespace norvane {

namespace {

// Gives the window-close handler a bounded moment to finish after the window is gone.
void finishCloseHandler(QCoro::Task<bool> handler)
{
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(2500), &loop, &QEventLoop::quit);
    handler.then([&loop](bool) { loop.quit(); });
    loop.exec();
}

} // namespace

int runApplication(int argc, char** argv)
{
    QCoreApplication::setOrganizationName(QStringLiteral("norvanenetwork"));
    QCoreApplication::setApplicationName(QStringLiteral("norvanenetwork"));
    QtWebEngineQuick::initialize();
    QApplication application(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Norvane Network"));

    LoadingOverlay overlay;
    Injection injection(&overlay);
    // Network::initialize() waits on nothing, so composition completes here.
    injection.configureDependencies();
    try {
        CloudAppPlatform::initializeApp(CloudAppOptions::fromEnv());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }

    QQmlApplicationEngine engine;
    Log::configureLogger(&engine);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    qmlRegisterSingletonInstance("Norvane.Services", 1, 0, "Overlay", &overlay);
    qmlRegisterSingletonInstance("Norvane.Services", 1, 0, "Session", &injection.appCubit());
    qmlRegisterSingletonInstance("Norvane.Services", 1, 0, "Node", &injection.homeCubit());

    std::optional<QCoro::Task<bool>> closeHandler;
    QObject::connect(&application, &QGuiApplication::lastWindowClosed, &application,
                     [&closeHandler] { closeHandler.emplace(MyWindowListener::onWindowClose()); });

    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Norvane/qml/MyApp.qml")));
    if (engine.rootObjects().isEmpty()) {
        std::fputs("The main window could not be created\n", stderr);
        return 1;
    }
    const int code = QApplication::exec();
    if (closeHandler) {
        finishCloseHandler(std::move(*closeHandler));
    }
    return code;
}

} // namespace norvane
