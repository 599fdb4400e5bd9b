// Runs the hostile pages of the scraping tests (each followed by a normal page) for a
// number of rounds and prints the resident memory of this process and of the browser's
// processes before the first round and after every round, and the time from the start
// of a wedged page's task to the delivery of the next normal one.
//
//   hostile_memory_bench [rounds=3]
#include "core/async/task.h"
#include "feature/home/presentation/scraping/scrape_worker.h"
#include "feature/utils/desktop_webview.h"
#include "feature/utils/task_address_fence.h"
#include "feature/utils/web_view_profile.h"
#include "hostile_pages.h"
#include "local_http_server.h"
#include "process_memory.h"
#include "scrape_task.h"
#include "web_engine_test_main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

using namespace norvane;
using norvane::bench::childrenResidentKb;
using norvane::bench::residentKb;
using norvane::bench::runTask;
using norvane::test::LocalHttpServer;

namespace {

void settle() {
    // Lets the browser release closed pages before measuring.
    QEventLoop loop;
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    loop.exec();
}

void printMemory(const char* label) {
    const qint64 self = QCoreApplication::applicationPid();
    std::printf("%-16s own %7.1f MiB  browser %7.1f MiB  total %7.1f MiB  live views %d\n", label,
                residentKb(self) / 1024.0, childrenResidentKb(self) / 1024.0,
                (residentKb(self) + childrenResidentKb(self)) / 1024.0,
                DesktopWebview::liveCount());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const bench::ScrapingBenchSetUp setUp;
    QApplication application(argc, argv);
    const int rounds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 3;

    LocalHttpServer server(
        [](const LocalHttpServer::Request& request) { return test::hostilePage(request.target); });
    WebViewProfile::fence()->allowOrigin(QUrl(server.url()));
    int delivered = 0;
    int abandoned = 0;
    QElapsedTimer sinceTaskStart;
    qint64 lastDeliveryMs = 0;
    ScrapeWorker worker(
        [&](const QString&, const QString&) {
            ++delivered;
            lastDeliveryMs = sinceTaskStart.elapsed();
        },
        [&](const QString&) { ++abandoned; }, test::hostileTimings());

    // A first normal page starts the browser, so "before" holds its base.
    QCoro::waitFor(runTask(&worker, u"PAGE"_qs, server.url(u"/normal"_qs)));
    settle();
    printMemory("before");
    for (int round = 1; round <= rounds; ++round) {
        const auto tasks = test::hostileTasks();
        for (const auto& [type, path] : tasks) {
            sinceTaskStart.start();
            QCoro::waitFor(runTask(&worker, type, server.url(path)));
            QCoro::waitFor(runTask(&worker, u"PAGE"_qs, server.url(u"/normal"_qs)));
            if (round == 1) {
                std::printf("%-14s to the next delivery: %5lld ms\n", qPrintable(path),
                            lastDeliveryMs);
            }
        }
        settle();
        const QByteArray label = "after round " + QByteArray::number(round);
        printMemory(label.constData());
    }
    std::printf("delivered %d, abandoned %d\n", delivered, abandoned);
    return 0;
}
