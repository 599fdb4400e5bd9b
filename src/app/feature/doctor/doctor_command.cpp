/*
 * Runs the doctor from the command line: it prints one line per check and can write a diagnostics
 * bundle. runDoctorCommand() prepares the process and blocks on the coroutine that does the work,
 * whose result becomes the exit code. The report goes to standard output, everything about the
 * bundle to standard error.
 */
#include "feature/doctor/doctor_command.h"

#include "core/env/env.h"
#include "core/logger/console_printer.h"
#include "core/logger/error_logger.h"
#include "core/storage/encrypted_file_store.h"
#include "feature/doctor/diagnostics_bundle.h"
#include "feature/doctor/doctor_checks.h"
#include "feature/doctor/doctor_run.h"
#include "feature/ledger/activity_ledger.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

namespace norvane {

namespace {

void printLine(std::FILE* stream, const QString& text) {
    // Written as plain text and not as a format, so a percent sign in a detail is harmless.
    std::fputs(qUtf8Printable(text), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

QCoro::Task<int> doctor(QString bundlePath) {
    const DoctorSetup setup = DoctorSetup::forThisUser();
    // Named before the co_await: GCC 12 mishandles temporaries of a co_await expression.
    QList<DoctorCheck> checks = allChecks(setup);
    const QList<CheckLine> found = co_await runChecks(std::move(checks));
    const QStringList lines = reportLines(found);
    for (const QString& line : lines) {
        printLine(stdout, line);
    }
    const bool failed = anyFailed(found);
    if (bundlePath.isEmpty()) {
        co_return failed ? 1 : 0;
    }
    BundleSources sources{lines, ErrorLogger::logFilePath(), ActivityLedger::defaultPath(),
                          setup.env, &EncryptedFileStore::shared()};
    // Still without overwriting: a file of that name may have appeared while the checks ran.
    const QString failure = co_await writeDiagnosticsBundle(bundlePath, std::move(sources), false);
    if (!failure.isEmpty()) {
        printLine(stderr, QStringLiteral("norvanenetwork: ") % failure);
        // A bundle that was not written gives 1 even when every check passed.
        co_return 1;
    }
    printLine(stderr, QStringLiteral("Diagnostics written to ") % bundlePath);
    co_return failed ? 1 : 0;
}

} // namespace

int runDoctorCommand(int& argc, char** argv, const QString& bundlePath, bool verbose) {
    // Qt builds its standard per-user paths from these two names, so they are set before anything
    // asks for a folder.
    QCoreApplication::setOrganizationName(QStringLiteral("norvanenetwork"));
    QCoreApplication::setApplicationName(QStringLiteral("norvanenetwork"));
    const QCoreApplication application(argc, argv);
    // Standard output carries the report alone, so scripts can read it.
    ConsolePrinter::printToStandardError(true);
    ConsolePrinter::setDetail(verbose ? ConsoleDetail::everything : ConsoleDetail::reportOnly);
    // Refused before any check runs: the user's file is never replaced from here.
    if (!bundlePath.isEmpty() && QFileInfo::exists(bundlePath)) {
        printLine(stderr,
                  QStringLiteral("norvanenetwork: ") % bundlePath %
                      QStringLiteral(" already exists; choose another name or remove it first"));
        return 1;
    }
    // Spins an event loop until the coroutine ends, which needs the application object above.
    return QCoro::waitFor(doctor(bundlePath));
}

} // namespace norvane
