#pragma once

#include "feature/home/presentation/scraping/scrape_worker.h"
#include "local_http_server.h"

namespace norvane::test {

// The waits and deadlines of the hostile-page runs: shrunk, so a wedged page costs
// 3 s and a whole operation at most 6 s.
ScrapeTimings hostileTimings();

// The page a hostile test server serves at a path ("/normal" is the well-behaved one).
LocalHttpServer::Answer hostilePage(const QByteArray& target);

// The paths of the hostile pages, each with the task type it is scraped as.
QList<QPair<QString, QString>> hostileTasks();

} // namespace norvane::test
