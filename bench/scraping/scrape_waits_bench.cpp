// Wall time of a task of each of the four kinds against the devnet's X pages, which render
// late as the real site's do, set against the waits the kind cannot avoid: the worker's
// fixed waits (ScrapeTimings) and its polling, in whole poll intervals, until the page's
// collector has stored its result. The collector's time is measured on the same page by a
// probe that runs the kind's steps and reads the result every 20 ms; a collector that
// stores its result close to a whole poll interval may make the worker poll once more or
// less than the probe says. The worker's waits are coarse timers, which may end up to 5 %
// early, so a small negative overshoot is possible.
//
//   scrape_waits_bench [runs=5]
#include "core/async/task.h"
#include "devnet_process.h"
#include "feature/home/presentation/scraping/page_script.h"
#include "feature/home/presentation/scraping/scrape_worker.h"
#include "feature/utils/desktop_webview.h"
#include "feature/utils/task_address_fence.h"
#include "feature/utils/web_view_profile.h"
#include "scrape_task.h"
#include "web_engine_test_main.h"

#include <QApplication>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdio>

using namespace norvane;
using namespace std::chrono_literals;
using norvane::bench::runTask;
using norvane::test::DevnetProcess;

namespace {

constexpr qint64 probeLimitMs = 60000;

bool isPost(const QString& type) {
    return type == u"TWITTER_POST";
}

bool collects(const QString& type) {
    return isPost(type) || type == u"TWITTER_PROFILE" || type == u"TWITTER_FOLLOW_LIST";
}

// The waits of the kind's path in the worker, polling left out.
std::chrono::milliseconds fixedWaits(const ScrapeTimings& timings, const QString& type) {
    return isPost(type) ? timings.afterLoadPost + timings.hiddenReplies : timings.afterLoad;
}

// How long the worker must poll for a result stored `collectorMs` after it starts
// reading: it reads at once and then after every poll interval.
qint64 pollingMs(const ScrapeTimings& timings, qint64 collectorMs) {
    const qint64 interval = timings.pollInterval.count();
    const qint64 reads =
        std::min<qint64>((collectorMs + interval - 1) / interval, timings.pollReads - 1);
    return reads * interval;
}

// The kind's steps on a page of its own, then the time until its collector stored a
// result; -1 when it stored none in time. Not for the plain page kind (no collector).
// Tasks are named before they are awaited: GCC 12 destroys temporaries of a co_await
// expression twice.
QCoro::Task<qint64> collectorMs(ScrapeTimings timings, QString type, QString url) {
    const std::unique_ptr<DesktopWebview> view = createDesktopWebview(false);
    view->launch(QUrl(url));
    if (isPost(type)) {
        auto loading = QCoro::sleepFor(timings.afterLoadPost);
        co_await loading;
        auto opening = view->evaluate(pageScript(PageScriptVariant::post));
        co_await opening;
        auto revealing = QCoro::sleepFor(timings.hiddenReplies);
        co_await revealing;
        auto collecting = view->evaluate(QStringLiteral("getComments();"));
        co_await collecting;
    } else {
        auto loading = QCoro::sleepFor(timings.afterLoad);
        co_await loading;
        auto starting =
            view->evaluate(pageScript(type == u"TWITTER_PROFILE" ? PageScriptVariant::profile
                                                                 : PageScriptVariant::followList));
        co_await starting;
    }
    QElapsedTimer collecting;
    collecting.start();
    qint64 stored = -1;
    while (collecting.elapsed() < probeLimitMs) {
        auto reading = view->evaluateJson(QStringLiteral("window.scrapedPosts"));
        const std::optional<QString> value = co_await reading;
        if (value && !value->isEmpty() && *value != u"null") {
            stored = collecting.elapsed();
            break;
        }
        auto waiting = QCoro::sleepFor(20ms);
        co_await waiting;
    }
    view->close();
    co_return stored;
}

qint64 median(QList<qint64> values) {
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 == 1 ? values.at(middle)
                                  : (values.at(middle - 1) + values.at(middle)) / 2;
}

struct KindRuns {
    QString type;
    QString url;
    QString expected;
    QList<qint64> wallMs;
    QList<qint64> unavoidableMs;
    QList<qint64> collectorMs;
    int asExpected = 0;
    int failedProbes = 0;
};

} // namespace

int main(int argc, char** argv) {
    const bench::ScrapingBenchSetUp setUp;
    QApplication application(argc, argv);
    const int runs = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5;
    if (runs < 1) {
        std::fputs("scrape_waits_bench [runs=5]\n", stderr);
        return 2;
    }

    DevnetProcess devnet({u"x"_qs});
    devnet.setSetting(u"DEVNET_X_PAGE_DELAYS"_qs, u"1"_qs);
    const QString failure = devnet.start();
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "devnet: %s\n", qPrintable(failure));
        return 1;
    }
    WebViewProfile::fence()->allowOrigin(QUrl(devnet.url(u"x"_qs, u"X API and pages"_qs)));
    QString error;
    const QString expectations = DevnetProcess::runNode(
        test::sourceDir() + u"/tests/integration/scraping/x_page_expectations.mjs",
        {devnet.url(u"x"_qs, u"X API and pages"_qs)}, &error);
    // The first page of each kind: the three collecting kinds and a plain page.
    QList<KindRuns> kinds;
    for (const QJsonValue& task : QJsonDocument::fromJson(expectations.toUtf8()).array()) {
        const QString type = task[u"type"].toString();
        const bool known = std::any_of(kinds.cbegin(), kinds.cend(), [&type](const KindRuns& kind) {
            return kind.type == type || (!collects(type) && !collects(kind.type));
        });
        if (!known) {
            KindRuns kind;
            kind.type = type;
            kind.url = task[u"url"].toString();
            kind.expected = task[u"expected"].toString();
            kinds.append(kind);
        }
    }
    if (kinds.size() != 4) {
        std::fprintf(stderr, "not the four kinds of task: %s\n", qPrintable(error));
        return 1;
    }

    const ScrapeTimings timings;
    KindRuns* current = nullptr;
    ScrapeWorker worker(
        [&](const QString& result, const QString&) {
            current->asExpected += result == current->expected ? 1 : 0;
        },
        [](const QString& reason) { std::fprintf(stderr, "abandoned: %s\n", qPrintable(reason)); },
        timings);
    // One unmeasured task warms the browser up.
    KindRuns warmUp = kinds.constFirst();
    current = &warmUp;
    QCoro::waitFor(runTask(&worker, warmUp.type, warmUp.url));
    for (int run = 1; run <= runs; ++run) {
        for (KindRuns& kind : kinds) {
            current = &kind;
            QElapsedTimer wall;
            wall.start();
            QCoro::waitFor(runTask(&worker, kind.type, kind.url));
            kind.wallMs.append(wall.elapsed());
            qint64 polling = 0;
            if (collects(kind.type)) {
                const qint64 collector = QCoro::waitFor(collectorMs(timings, kind.type, kind.url));
                kind.failedProbes += collector < 0 ? 1 : 0;
                kind.collectorMs.append(collector);
                polling = pollingMs(timings, std::max<qint64>(collector, 0));
            }
            kind.unavoidableMs.append(fixedWaits(timings, kind.type).count() + polling);
            std::printf("run %d %-20s wall %6lld ms  fixed waits and polling %6lld ms  "
                        "collector %6lld ms\n",
                        run, qPrintable(kind.type), kind.wallMs.constLast(),
                        kind.unavoidableMs.constLast(),
                        kind.collectorMs.isEmpty() ? 0 : kind.collectorMs.constLast());
            std::fflush(stdout);
        }
    }

    std::printf("\n%-20s %5s %10s %8s %15s %11s %13s %14s %14s %12s\n", "kind", "runs", "median ms",
                "max ms", "fixed waits ms", "polling ms", "collector ms", "overshoot ms",
                "overshoot max", "as expected");
    for (const KindRuns& kind : kinds) {
        const qint64 fixed = fixedWaits(timings, kind.type).count();
        const qint64 unavoidable = median(kind.unavoidableMs);
        QList<qint64> overshoots;
        for (qsizetype i = 0; i < kind.wallMs.size(); ++i) {
            overshoots.append(kind.wallMs.at(i) - kind.unavoidableMs.at(i));
        }
        std::printf("%-20s %5d %10lld %8lld %15lld %11lld %13lld %14lld %14lld %9d/%d%s\n",
                    qPrintable(kind.type), runs, median(kind.wallMs),
                    *std::max_element(kind.wallMs.cbegin(), kind.wallMs.cend()), fixed,
                    unavoidable - fixed, kind.collectorMs.isEmpty() ? 0 : median(kind.collectorMs),
                    median(overshoots), *std::max_element(overshoots.cbegin(), overshoots.cend()),
                    kind.asExpected, runs, kind.failedProbes > 0 ? " (a probe saw no result)" : "");
    }
    return 0;
}
