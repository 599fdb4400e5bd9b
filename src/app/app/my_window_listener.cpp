#include "app/my_window_listener.h"

#include "core/logger/error_logger.h"
#include "core/storage/postgres_service.h"

#include <cstdio>

namespace norvane {

QCoro::Task<bool> MyWindowListener::onWindowClose() {
    std::fputs("🔴 Window close detected, closing DB connection...\n", stdout);
    std::fflush(stdout);
    co_await PostgresService::instance().close();
    // The error log's file holds every record once the client has ended.
    try {
        co_await ErrorLogger::foldJournal();
    } catch (const std::exception& e) {
        std::fprintf(stdout, "%s\n", e.what());
    }
    co_return true;
}

} // namespace norvane
