#include "app/my_window_listener.h"

#include "core/storage/postgres_service.h"

#include <cstdio>

namespace norvane {

QCoro::Task<bool> MyWindowListener::onWindowClose() {
    std::fputs("🔴 Window close detected, closing DB connection...\n", stdout);
    std::fflush(stdout);
    co_await PostgresService::instance().close();
    co_return true;
}

} // namespace norvane
