#include "app/my_window_listener.h"

#include "core/logger/console_printer.h"
#include "core/logger/error_logger.h"
#include "core/storage/postgres_service.h"

namespace norvane {

QCoro::Task<bool> MyWindowListener::onWindowClose() {
    ConsolePrinter::printLine(QStringLiteral("🔴 Window close detected, closing DB connection..."));
    co_await PostgresService::instance().close();
    // The error log's file holds every record once the client has ended.
    try {
        co_await ErrorLogger::foldJournal();
    } catch (const std::exception& e) {
        ConsolePrinter::printLine(QString::fromUtf8(e.what()));
    }
    co_return true;
}

} // namespace norvane
