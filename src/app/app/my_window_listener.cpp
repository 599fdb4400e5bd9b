#include "app/my_window_listener.h"

#include "core/logger/console_printer.h"
#include "core/storage/postgres_service.h"

namespace norvane {

QCoro::Task<bool> MyWindowListener::onWindowClose() {
    ConsolePrinter::printLine(QStringLiteral("🔴 Window close detected, closing DB connection..."));
    co_await PostgresService::instance().close();
    co_return true;
}

} // namespace norvane
