// Runs scraping tasks one after another against the devnet's X pages (the four kinds
// in turn) and prints the resident memory of the process, browser processes not
// included, after every 10 tasks, with the web views still alive.
//
//   scrape_memory_bench [tasks=50]
#include "core/async/task.h"
#include "devnet_process.h"
#include "feature/home/presentation/scraping/scrape_worker.h"
#include "feature/utils/desktop_webview.h"
#include "feature/utils/task_address_fence.h"
#include "feature/utils/web_view_profile.h"
#include "process_memory.h"
#include "scrape_task.h"
#include "web_engine_test_main.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <cstdio>

using namespace norvane;
using norvane::bench::childrenResidentKb;
using norvane::bench::residentKb;
using norvane::bench::runTask;
using norvane::test::DevnetProcess;

int main(int argc, char** argv) {
    const bench::ScrapingBenchSetUp setUp;
    QApplication application(argc, argv);
    const int taskCount = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 50;

    DevnetProcess devnet({u"x"_qs});
    const QString failure = devnet.start();
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "devnet: %s\n", qPrintable(failure));
        return 1;
    }
    const QString xUrl = devnet.url(u"x"_qs, u"X API and pages"_qs);
    WebViewProfile::fence()->allowOrigin(QUrl(xUrl));
    QString error;
    const QString expectations = DevnetProcess::runNode(
        norvane::test::sourceDir() + u"/tests/integration/scraping/x_page_expectations.mjs", {xUrl},
        &error);
    const QJsonArray tasks = QJsonDocument::fromJson(expectations.toUtf8()).array();
    if (tasks.isEmpty()) {
        std::fprintf(stderr, "no tasks: %s\n", qPrintable(error));
        return 1;
    }

    int delivered = 0;
    int matching = 0;
    int abandoned = 0;
    QString expected;
    ScrapeTimings timings;
    timings.afterLoad = std::chrono::milliseconds(1500);
    timings.hiddenReplies = std::chrono::milliseconds(2500);
    ScrapeWorker worker(
        [&](const QString& result, const QString&) {
            ++delivered;
            matching += result == expected ? 1 : 0;
        },
        [&](const QString&) { ++abandoned; }, timings);

    const qint64 self = QCoreApplication::applicationPid();
    std::printf("tasks  own RSS (MiB)  browser RSS (MiB)  live views  delivered  as expected\n");
    std::printf("%5d  %13.1f  %17.1f  %10d\n", 0, residentKb(self) / 1024.0,
                childrenResidentKb(self) / 1024.0, DesktopWebview::liveCount());
    for (int i = 1; i <= taskCount; ++i) {
        const QJsonObject task = tasks.at((i - 1) % 4).toObject();
        expected = task.value(u"expected").toString();
        QCoro::waitFor(
            runTask(&worker, task.value(u"type").toString(), task.value(u"url").toString()));
        if (i % 10 == 0) {
            QCoreApplication::processEvents();
            std::printf("%5d  %13.1f  %17.1f  %10d  %9d  %11d\n", i, residentKb(self) / 1024.0,
                        childrenResidentKb(self) / 1024.0, DesktopWebview::liveCount(), delivered,
                        matching);
            std::fflush(stdout);
        }
    }
    std::printf("abandoned: %d\n", abandoned);
    return 0;
}
