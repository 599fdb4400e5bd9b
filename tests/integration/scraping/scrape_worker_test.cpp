// Scraping tasks carried out in hidden web views against the devnet's X pages: the
// delivered text is what the page generator says each page holds, every web view is
// closed when its operation returns, and none is ever put on screen.
#include "core/async/task.h"
#include "core/logger/error_logger.h"
#include "devnet_process.h"
#include "feature/home/presentation/scraping/scrape_worker.h"
#include "feature/utils/desktop_webview.h"
#include "feature/utils/task_address_fence.h"
#include "feature/utils/web_view_profile.h"
#include "logged_errors.h"
#include "web_engine_test_main.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

using namespace norvane;
using norvane::test::DevnetProcess;

namespace {

struct Outcome {
    QStringList deliveries; // result texts
    QStringList contentTypes;
    int abandoned = 0;
    int viewsAfterReturn = -1;
    int mostViewsOpen = 0;
    int windowsOnScreen = 0;
};

// Hidden pages never reach the screen: no visible window unless it is kept off it.
int windowsOnScreen() {
    int count = 0;
    const auto widgets = QApplication::topLevelWidgets();
    for (const QWidget* widget : widgets) {
        if (widget->isVisible() && !widget->testAttribute(Qt::WA_DontShowOnScreen)) {
            ++count;
        }
    }
    return count;
}

ScrapeTimings testTimings() {
    // The page script's own pace is kept; only the waits for loading and for hidden
    // replies are shorter than the shipped ones.
    ScrapeTimings timings;
    timings.afterLoad = std::chrono::milliseconds(1500);
    timings.hiddenReplies = std::chrono::milliseconds(2500);
    return timings;
}

QCoro::Task<void> runTask(ScrapeWorker* worker, QString type, QString url) {
    try {
        auto running = worker->scrapper(std::move(type), std::move(url));
        co_await running;
    } catch (...) {
        qWarning("the operation threw");
    }
}

Outcome carryOut(const QString& type, const QString& url,
                 const ScrapeTimings& timings = testTimings()) {
    Outcome outcome;
    ScrapeWorker worker(
        [&outcome](const QString& result, const QString& contentType) {
            outcome.deliveries.append(result);
            outcome.contentTypes.append(contentType);
        },
        [&outcome](const QString&) { ++outcome.abandoned; }, timings);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&outcome] {
        outcome.mostViewsOpen = std::max(outcome.mostViewsOpen, DesktopWebview::liveCount());
        outcome.windowsOnScreen = std::max(outcome.windowsOnScreen, windowsOnScreen());
    });
    watch.start(100);
    QCoro::waitFor(runTask(&worker, type, url));
    outcome.viewsAfterReturn = DesktopWebview::liveCount();
    return outcome;
}

} // namespace

class ScrapeWorkerTest : public QObject {
    Q_OBJECT

private:
    DevnetProcess _devnet{{u"x"_qs}};
    QString _xUrl;
    QJsonArray _tasks;
    // The same site with its pages' own delays, as the run command serves it.
    DevnetProcess _delayed{{u"x"_qs}};
    QString _delayedUrl;
    QJsonArray _delayedTasks;

    // Starts the devnet's X and reads what each of its task pages holds; the site's
    // address, or empty on failure.
    static QString startX(DevnetProcess* devnet, QJsonArray* tasks) {
        const QString failure = devnet->start();
        if (!failure.isEmpty()) {
            qWarning("%s", qPrintable(failure));
            return {};
        }
        const QString url = devnet->url(u"x"_qs, u"X API and pages"_qs);
        QString error;
        const QString expectations = DevnetProcess::runNode(
            norvane::test::sourceDir() + u"/tests/integration/scraping/x_page_expectations.mjs",
            {url, qEnvironmentVariable("DEVNET_X_SEED", u"norvane-devnet"_qs)}, &error);
        if (expectations.isEmpty()) {
            qWarning("%s", qPrintable(error));
            return {};
        }
        *tasks = QJsonDocument::fromJson(expectations.toUtf8()).array();
        return url;
    }

    static void addTaskRows(const QJsonArray& tasks, const QString& siteUrl, qsizetype count) {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        for (qsizetype i = 0; i < std::min(count, tasks.size()); ++i) {
            const QJsonObject task = tasks.at(i).toObject();
            const QString url = task.value(u"url").toString();
            QTest::addRow("%s %s", qPrintable(task.value(u"type").toString()),
                          qPrintable(url.mid(siteUrl.size())))
                << task.value(u"type").toString() << url << task.value(u"expected").toString();
        }
    }

private Q_SLOTS:
    void initTestCase() {
        _xUrl = startX(&_devnet, &_tasks);
        QVERIFY(!_xUrl.isEmpty());
        QVERIFY(_tasks.size() >= 10);
        _delayed.setSetting(u"DEVNET_X_PAGE_DELAYS"_qs, u"1"_qs);
        _delayedUrl = startX(&_delayed, &_delayedTasks);
        QVERIFY(!_delayedUrl.isEmpty());
        // Both sites are on this machine, where task pages may not go unless allowed.
        WebViewProfile::fence()->allowOrigin(QUrl(_xUrl));
        WebViewProfile::fence()->allowOrigin(QUrl(_delayedUrl));
    }

    void cleanupTestCase() { QCoro::waitFor(ErrorLogger::readLogs()); }

    // Every task the generator knows: posts with their replies (some behind "Show"
    // buttons), profiles (a short one repeats its posts up to the limit, an empty one
    // gives []), follow lists (repeated and nameless accounts dropped; none gives [];
    // a cell without a link fails the script, which delivers null) and plain pages of
    // a type the worker does not know, delivered as cleaned HTML.
    void deliversWhatThePageHolds_data() { addTaskRows(_tasks, _xUrl, _tasks.size()); }
    void deliversWhatThePageHolds() {
        QFETCH(QString, type);
        QFETCH(QString, url);
        QFETCH(QString, expected);
        const Outcome outcome = carryOut(type, url);
        QCOMPARE(outcome.abandoned, 0);
        QCOMPARE(outcome.deliveries.size(), 1);
        QCOMPARE(outcome.deliveries.first(), expected);
        const bool collected =
            type == u"TWITTER_POST" || type == u"TWITTER_PROFILE" || type == u"TWITTER_FOLLOW_LIST";
        QCOMPARE(outcome.contentTypes.first(),
                 collected ? u"application/json"_qs : u"plain/text"_qs);
        QCOMPARE(outcome.mostViewsOpen, 1);
        QCOMPARE(outcome.viewsAfterReturn, 0);
        QCOMPARE(outcome.windowsOnScreen, 0);
    }

    // With the pages' own delays (the timeline late, replies some seconds after the
    // "Show" click, further accounts after a scroll), the shipped waits still collect
    // every part: one task of each kind.
    void shippedWaitsCollectDelayedPages_data() { addTaskRows(_delayedTasks, _delayedUrl, 4); }
    void shippedWaitsCollectDelayedPages() {
        QFETCH(QString, type);
        QFETCH(QString, url);
        QFETCH(QString, expected);
        const Outcome outcome = carryOut(type, url, ScrapeTimings{});
        QCOMPARE(outcome.abandoned, 0);
        QCOMPARE(outcome.deliveries.size(), 1);
        QCOMPARE(outcome.deliveries.first(), expected);
        QCOMPARE(outcome.viewsAfterReturn, 0);
    }

    // Addresses that are not web pages are never opened; a page that does not load
    // is a failure. Both are logged under the operation's name and nothing is
    // delivered.
    void failuresAbandonTheTask_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("logged");
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QString unreachable =
            u"http://127.0.0.1:" % QString::number(closed.serverPort()) % u"/someone";
        closed.close();
        // Allowed, so that the page is refused by the closed port, not by the fence.
        WebViewProfile::fence()->allowOrigin(QUrl(unreachable));
        QTest::newRow("local file") << u"OTHER"_qs << u"file:///etc/hostname"_qs
                                    << u"Failed to Scrap HTML Not a web page address: "
                                       u"file:///etc/hostname"_qs;
        QTest::newRow("script address")
            << u"TWITTER_PROFILE"_qs << u"javascript:alert(1)"_qs
            << u"Failed to Scrap Recent Post Not a web page address: javascript:alert(1)"_qs;
        QTest::newRow("no address") << u"TWITTER_POST"_qs << QString()
                                    << u"Failed to Scrap Post Comments Not a web page address: "_qs;
        QTest::newRow("nothing listening")
            << u"TWITTER_FOLLOW_LIST"_qs << unreachable
            << QString(u"Failed to Scrap Follow List The page did not load: " % unreachable);
    }
    void failuresAbandonTheTask() {
        QFETCH(QString, type);
        QFETCH(QString, url);
        QFETCH(QString, logged);
        const Outcome outcome = carryOut(type, url);
        QCOMPARE(outcome.deliveries, QStringList());
        QCOMPARE(outcome.abandoned, 1);
        QCOMPARE(outcome.viewsAfterReturn, 0);
        QTRY_VERIFY_WITH_TIMEOUT(test::loggedErrors().contains(logged), 10000);
    }
};

NORVANE_WEB_ENGINE_TEST_MAIN(ScrapeWorkerTest)

#include "scrape_worker_test.moc"
