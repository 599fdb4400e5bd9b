#include "scrape_task.h"

#include "feature/home/presentation/scraping/scrape_worker.h"
#include "web_engine_test_main.h"

#include <cstdio>

namespace norvane::bench {

ScrapingBenchSetUp::ScrapingBenchSetUp() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (qEnvironmentVariableIsEmpty("NORVANE_SOURCE_DIR")) {
        qputenv("NORVANE_SOURCE_DIR", NORVANE_SOURCE_DIR_DEFAULT);
    }
    test::prepareWebEngineProcess(_home);
}

QCoro::Task<void> runTask(ScrapeWorker* worker, QString type, QString url) {
    try {
        auto running = worker->scrapper(std::move(type), std::move(url));
        co_await running;
    } catch (...) {
        std::fputs("the operation threw\n", stderr);
    }
}

} // namespace norvane::bench
