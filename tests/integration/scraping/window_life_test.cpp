// The web views' part in the program's end: neither the shown login window nor a
// hidden page keeps the program running once the main window closes, and closing every
// web view at the end lets their pages go, even while an evaluation waits on one.
#include "core/async/task.h"
#include "feature/utils/desktop_webview.h"
#include "web_engine_test_main.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWidget>

using namespace norvane;

class WindowLifeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The event loop ends when the main window closes, with a login window and a
    // hidden page still open.
    void closingTheMainWindowEndsTheEventLoop() {
        QWidget mainWindow;
        mainWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
        const auto login = createDesktopWebview(true);
        const auto hidden = createDesktopWebview(false);
        login->launch(QUrl(u"about:blank"_qs));
        hidden->launch(QUrl(u"about:blank"_qs));
        QVERIFY(login->isVisible());
        QTimer::singleShot(200, &mainWindow, &QWidget::close);
        // Still running after 10 s: the other windows kept it alive.
        QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(1); });
        QCOMPARE(QApplication::exec(), 0);
    }

    void closeAllLetsEveryPageGo() {
        const auto first = createDesktopWebview(false);
        const auto second = createDesktopWebview(false);
        QSignalSpy loaded(first->page(), &QWebEnginePage::loadFinished);
        first->launch(QUrl(u"about:blank"_qs));
        QVERIFY(loaded.wait(10000));
        // A page that never answers, with evaluations waiting on it.
        auto wedging = first->evaluate(u"for (;;) {}"_qs);
        auto waiting = first->evaluate(u"2"_qs);
        DesktopWebview::closeAll();
        QVERIFY(first->isClosed() && second->isClosed());
        QVERIFY(!first->page() && !second->page());
        QVERIFY(!QCoro::waitFor(std::move(wedging)));
        QVERIFY(!QCoro::waitFor(std::move(waiting)));
        QVERIFY(!QCoro::waitFor(second->evaluate(u"3"_qs)));
    }
};

NORVANE_WEB_ENGINE_TEST_MAIN(WindowLifeTest)

#include "window_life_test.moc"
