#include "web_engine_test_main.h"

#include "feature/utils/web_engine_switches.h"
#include "temporary_home.h"

#include <QApplication>
#include <QTest>

namespace norvane::test {

void prepareWebEngineProcess(const QTemporaryDir& home) {
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            "--disable-background-networking --disable-component-update --disable-sync "
            "--disable-gpu");
    // As the client's own process does.
    enforcePrivateNetworkAccess();
    useTemporaryHome(home);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QCoreApplication::setOrganizationName(QStringLiteral("norvanenetwork"));
    QCoreApplication::setApplicationName(QStringLiteral("norvanenetwork"));
}

int runWebEngineTest(int argc, char** argv,
                     const std::function<std::unique_ptr<QObject>()>& makeTest) {
    QTemporaryDir home;
    prepareWebEngineProcess(home);
    QApplication application(argc, argv);
    const std::unique_ptr<QObject> test = makeTest();
    return QTest::qExec(test.get(), argc, argv);
}

} // namespace norvane::test
