/*
 * Lets the window run the doctor's checks and save a diagnostics bundle. Both actions start a
 * coroutine that sets its flag, awaits the checks, stores the results through show() and then
 * emits changed(). Each has its own flag, so a repeated request is ignored while the first is
 * under way.
 */
#include "feature/doctor/doctor_controller.h"

#include "core/logger/error_logger.h"
#include "core/logger/secret_redactor.h"
#include "core/storage/chosen_file.h"
#include "feature/doctor/diagnostics_bundle.h"
#include "feature/doctor/doctor_checks.h"
#include "feature/doctor/doctor_run.h"
#include "feature/ledger/activity_ledger.h"

#include <QPointer>

namespace norvane {

DoctorController::DoctorController(DoctorSetup setup, EncryptedFileStore* store, QObject* parent)
    : QObject(parent)
    , _setup(std::move(setup))
    , _store(store) {}

void DoctorController::check() {
    if (_running) {
        return;
    }
    runCheck();
}

void DoctorController::saveDiagnostics(const QUrl& file) {
    if (_saving) {
        return;
    }
    const QString path = chosenLocalFile(file);
    if (path.isEmpty()) {
        _message = QStringLiteral("Choose a file on this computer.");
        Q_EMIT changed();
        return;
    }
    runSave(path);
}

// Fills the fields without a signal; the callers emit changed() once their flags and message are
// set too.
void DoctorController::show(const QList<CheckLine>& found) {
    _lines = reportLines(found);
    _summary = summaryLine(found);
    const auto& redactor = SecretRedactor::instance();
    _results.clear();
    for (const CheckLine& line : found) {
        _results.append(QVariantMap{
            {QStringLiteral("verdict"), verdictText(line.result.verdict)},
            {QStringLiteral("name"), line.name},
            {QStringLiteral("detail"), redactor.redact(line.result.detail)},
            {QStringLiteral("nextStep"), line.result.verdict == CheckVerdict::fail
                                             ? redactor.redact(line.result.nextStep)
                                             : QString()},
        });
    }
}

QCoro::Task<void> DoctorController::runCheck() {
    // The controller may be destroyed while the coroutine is suspended. The pointer is then null,
    // so it is tested after each co_await before a member is touched.
    QPointer<DoctorController> self(this);
    // The task runs at once up to its first suspension, so the flag is already set when check()
    // returns.
    _running = true;
    _message.clear();
    Q_EMIT changed();
    // Named before the co_await: GCC 12 mishandles temporaries of a co_await expression.
    QList<DoctorCheck> checks = allChecks(_setup);
    const QList<CheckLine> found = co_await runChecks(std::move(checks));
    if (!self) {
        co_return;
    }
    show(found);
    _running = false;
    Q_EMIT changed();
}

QCoro::Task<void> DoctorController::runSave(QString path) {
    QPointer<DoctorController> self(this);
    _saving = true;
    _message = QStringLiteral("Checking the setup for the diagnostics…");
    Q_EMIT changed();
    // Named before the co_await: GCC 12 mishandles temporaries of a co_await expression.
    QList<DoctorCheck> checks = allChecks(_setup);
    const QList<CheckLine> found = co_await runChecks(std::move(checks));
    if (!self) {
        co_return;
    }
    // Saving runs the checks afresh, so the window shows the same results that go into the bundle.
    show(found);
    BundleSources sources{_lines, ErrorLogger::logFilePath(), ActivityLedger::defaultPath(),
                          _setup.env, _store};
    // Unlike the command line, this replaces a file that already exists at the chosen path.
    const QString failure = co_await writeDiagnosticsBundle(path, std::move(sources), true);
    if (!self) {
        co_return;
    }
    _saving = false;
    // An empty failure text means success; otherwise the text itself becomes the message.
    _message =
        failure.isEmpty() ? QString(QStringLiteral("Diagnostics saved to ") % path) : failure;
    Q_EMIT changed();
}

} // namespace norvane
