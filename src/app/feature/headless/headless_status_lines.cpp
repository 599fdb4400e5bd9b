#include "feature/headless/headless_status_lines.h"

#include "core/logger/console_printer.h"
#include "core/logger/secret_redactor.h"
#include "feature/app/presentation/cubit/app_cubit.h"
#include "feature/control/control_service.h"
#include "feature/home/presentation/cubit/home_cubit.h"
#include "feature/ledger/task_kind_words.h"

namespace norvane {

namespace {

QString withReason(const QString& text, const QString& reason) {
    return reason.isEmpty() ? text : text + u": " + reason;
}

} // namespace

HeadlessStatusLines::HeadlessStatusLines(AppCubit* session, HomeCubit* node,
                                         const ControlService* control, QObject* parent)
    : QObject(parent)
    , _session(session)
    , _node(node)
    , _control(control) {
    connect(session, &AppCubit::stateChanged, this, &HeadlessStatusLines::onSessionChanged);
    connect(session, &AppCubit::notice, this, [](const QString& notice) { print(notice); });
    connect(node, &HomeCubit::stateChanged, this, &HeadlessStatusLines::onNodeChanged);
    connect(node, &HomeCubit::taskProgress, this,
            [](const TaskEvent& event) { print(describe(event)); });
}

void HeadlessStatusLines::print(const QString& line) {
    ConsolePrinter::printEvent(SecretRedactor::instance().redact(line));
}

void HeadlessStatusLines::onSessionChanged() {
    const QString principal =
        _session->isLoggedIn() && _session->hasTwitter() ? _session->principalId() : QString();
    if (principal == _principal) {
        return;
    }
    _principal = principal;
    if (!principal.isEmpty()) {
        print(u"Signed in as " + principal + u" with the X account @" +
              _session->twitterScreenName());
    }
}

void HeadlessStatusLines::onNodeChanged() {
    if (const auto& notice = _node->state().snackbarMessage) {
        print(*notice);
    }
    const NodePhase phase = _control->phase();
    if (_phase == phase) {
        return;
    }
    // The first phase seen is "off" at start: nothing to tell.
    const bool first = !_phase;
    _phase = phase;
    if (!first || phase != NodePhase::Off) {
        print(u"Node " + textForm(phase));
    }
}

QString HeadlessStatusLines::describe(const TaskEvent& event) {
    const QString task = QStringLiteral("Task %1").arg(event.task);
    using Stage = TaskEvent::Stage;
    switch (event.stage) {
    case Stage::received:
        return task + u" received: " + taskKindInWords(event.kind) + u" (" + event.kind + u')';
    case Stage::dropped:
        return withReason(task + u" dropped", event.reason);
    case Stage::abandoned:
        return withReason(task + u" abandoned", event.reason);
    case Stage::uploadFailed:
        return withReason(task + u" not delivered", event.reason);
    case Stage::delivered:
        return task + QStringLiteral(" delivered (%1 bytes)").arg(event.resultBytes.value_or(0));
    case Stage::rewarded:
        if (event.reward) {
            return task + QStringLiteral(" rewarded: %1 points").arg(*event.reward);
        }
        return task + u" rewarded";
    case Stage::recorded:
        return task + u" recorded on chain";
    case Stage::recordingFailed:
        return withReason(task + u" not recorded on chain", event.reason);
    }
    return task;
}

} // namespace norvane
