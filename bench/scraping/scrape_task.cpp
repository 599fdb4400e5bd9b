#include "scrape_task.h"

#include "feature/home/presentation/scraping/scrape_worker.h"

#include <cstdio>

namespace norvane::bench {

QCoro::Task<void> runTask(ScrapeWorker* worker, QString type, QString url) {
    try {
        auto running = worker->scrapper(std::move(type), std::move(url));
        co_await running;
    } catch (...) {
        std::fputs("the operation threw\n", stderr);
    }
}

} // namespace norvane::bench
