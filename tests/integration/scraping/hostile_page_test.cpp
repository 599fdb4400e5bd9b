// Scraping tasks on pages that fight back, served by the test itself: a script that
// never yields, a page that never finishes loading, dialogs and pop-ups in a loop,
// redirects out of the web, values that cannot be serialised, permission requests and
// a result too large to upload. Each one ends its task within the deadlines, leaves no
// web view and no window behind, and the next normal task is scraped and delivered.
#include "core/async/task.h"
#include "core/logger/error_logger.h"
#include "feature/home/presentation/scraping/scrape_worker.h"
#include "feature/utils/desktop_webview.h"
#include "feature/utils/task_address_fence.h"
#include "feature/utils/web_view_profile.h"
#include "hostile_pages.h"
#include "local_http_server.h"
#include "logged_errors.h"
#include "web_engine_test_main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

using namespace norvane;
using norvane::test::LocalHttpServer;

namespace {

struct Outcome {
    QStringList deliveries;
    int abandoned = 0;
    QStringList abandonReasons;
    int viewsAfterReturn = -1;
    int mostViewsOpen = 0;
    int mostWindows = 0;
    qint64 elapsedMs = 0;
};

QCoro::Task<void> runTask(ScrapeWorker* worker, QString type, QString url) {
    try {
        auto running = worker->scrapper(std::move(type), std::move(url));
        co_await running;
    } catch (...) {
        qWarning("the operation threw");
    }
}

Outcome carryOut(const QString& type, const QString& url) {
    Outcome outcome;
    ScrapeWorker worker(
        [&outcome](const QString& result, const QString&) { outcome.deliveries.append(result); },
        [&outcome](const QString& reason) {
            ++outcome.abandoned;
            outcome.abandonReasons.append(reason);
        },
        test::hostileTimings());
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&outcome] {
        outcome.mostViewsOpen = std::max(outcome.mostViewsOpen, DesktopWebview::liveCount());
        outcome.mostWindows =
            std::max(outcome.mostWindows, static_cast<int>(QApplication::topLevelWidgets().size()));
    });
    watch.start(50);
    QElapsedTimer clock;
    clock.start();
    QCoro::waitFor(runTask(&worker, type, url));
    outcome.elapsedMs = clock.elapsed();
    outcome.viewsAfterReturn = DesktopWebview::liveCount();
    return outcome;
}

bool logged(const QString& part) {
    const QStringList messages = test::loggedErrors();
    return std::any_of(messages.cbegin(), messages.cend(),
                       [&part](const QString& message) { return message.contains(part); });
}

} // namespace

class HostilePageTest : public QObject {
    Q_OBJECT

private:
    LocalHttpServer _server{[](const LocalHttpServer::Request& request) {
        return test::hostilePage(request.target);
    }};

    void nextTaskIsDelivered() {
        const Outcome next = carryOut(u"PAGE"_qs, _server.url(u"/normal"_qs));
        QCOMPARE(next.abandoned, 0);
        QCOMPARE(next.deliveries.size(), 1);
        QVERIFY2(next.deliveries.first().contains(u"<p>still here</p>"),
                 qPrintable(next.deliveries.first().left(200)));
        QCOMPARE(next.viewsAfterReturn, 0);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(_server.port() != 0);
        // The hostile site is on this machine, where task pages may not go unless allowed.
        WebViewProfile::fence()->allowOrigin(QUrl(_server.url()));
    }

    void cleanupTestCase() { QCoro::waitFor(ErrorLogger::readLogs()); }

    // delivered: a pattern the one delivery must match, or empty when the task is
    // abandoned with an error line containing `logged`; both empty: either abandoned
    // or the empty document delivered.
    void theNodeMovesOn_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("delivered");
        QTest::addColumn<QString>("logged");
        const QString address = _server.url();
        QTest::newRow("script loops forever once the page is up")
            << u"PAGE"_qs << u"/loop"_qs << QString()
            << QString(u"Failed to Scrap HTML PAGE task for " % address %
                       u"/loop abandoned: the page's script did not answer within 3 s");
        QTest::newRow("polling outlasts the operation")
            << u"TWITTER_FOLLOW_LIST"_qs << u"/slow"_qs << QString()
            << QString(u"Failed to Scrap Follow List TWITTER_FOLLOW_LIST task for " % address %
                       u"/slow abandoned: it ran past its deadline of 6 s");
        QTest::newRow("page never finishes loading")
            << u"PAGE"_qs << u"/never"_qs << u"^<html><head></head><body></body></html>$"_qs
            << QString();
        QTest::newRow("dialogs and pop-ups in a loop")
            << u"PAGE"_qs << u"/dialogs"_qs << u"<p>dialogs</p>"_qs << QString();
        // Refused by the engine or by the page's filter; when the refusal comes after
        // the wait, the page still holds the empty document it started with.
        QTest::newRow("redirect to a local file")
            << u"PAGE"_qs << u"/to-file"_qs << QString() << QString();
        QTest::newRow("redirect to another scheme")
            << u"PAGE"_qs << u"/to-scheme"_qs << QString() << QString();
        QTest::newRow("script navigates to a local file")
            << u"PAGE"_qs << u"/script-to-file"_qs << u"<p>stays</p>"_qs << QString();
        QTest::newRow("result of 3 MiB")
            << u"PAGE"_qs << u"/huge"_qs << QString()
            << QString(u"PAGE task for " % address %
                       u"/huge abandoned: its result is larger than one upload can carry");
        QTest::newRow("cyclic value")
            << u"TWITTER_PROFILE"_qs << u"/cyclic"_qs << u"^null$"_qs << QString();
        QTest::newRow("replaced JSON.stringify")
            << u"TWITTER_PROFILE"_qs << u"/stringify"_qs << u"^null$"_qs << QString();
        QTest::newRow("permission requests denied, Chromium's user agent")
            << u"TWITTER_PROFILE"_qs << u"/permissions"_qs
            << uR"(^\{"engineToken":false,"chromium":true,"notification":"denied"\}$)"_qs
            << QString();
    }
    void theNodeMovesOn() {
        QFETCH(QString, type);
        QFETCH(QString, path);
        QFETCH(QString, delivered);
        QFETCH(QString, logged);
        const Outcome outcome = carryOut(type, _server.url(path));
        qInfo("%s took %lld ms", qPrintable(path), outcome.elapsedMs);
        for (const QString& delivery : std::as_const(outcome.deliveries)) {
            QVERIFY(!delivery.contains(u"root:"));
        }
        if (delivered.isEmpty() && logged.isEmpty()) {
            QCOMPARE(outcome.abandoned + outcome.deliveries.size(), 1);
            for (const QString& delivery : std::as_const(outcome.deliveries)) {
                QCOMPARE(delivery, u"<html><head></head><body></body></html>"_qs);
            }
        } else if (delivered.isEmpty()) {
            QCOMPARE(outcome.deliveries, QStringList());
            QCOMPARE(outcome.abandoned, 1);
            // The reason handed on names the cause the error line gives.
            const QString cause = logged.mid(logged.indexOf(u"abandoned: "));
            QVERIFY2(outcome.abandonReasons.first().contains(cause),
                     qPrintable(outcome.abandonReasons.first()));
            QTRY_VERIFY2_WITH_TIMEOUT(
                ::logged(logged), qPrintable(test::loggedErrors().join(u'\n').right(2000)), 5000);
        } else {
            QCOMPARE(outcome.abandoned, 0);
            QCOMPARE(outcome.deliveries.size(), 1);
            QVERIFY2(QRegularExpression(delivered).match(outcome.deliveries.first()).hasMatch(),
                     qPrintable(outcome.deliveries.first().left(300)));
        }
        // Only the hidden view's own window, never a pop-up or dialog.
        QCOMPARE(outcome.mostViewsOpen, 1);
        QVERIFY(outcome.mostWindows <= 1);
        QCOMPARE(outcome.viewsAfterReturn, 0);
        // Within the operation's deadline, with room for closing the page.
        QVERIFY2(outcome.elapsedMs < 6000 + 1000, qPrintable(QString::number(outcome.elapsedMs)));
        nextTaskIsDelivered();
    }
};

NORVANE_WEB_ENGINE_TEST_MAIN(HostilePageTest)

#include "hostile_page_test.moc"
