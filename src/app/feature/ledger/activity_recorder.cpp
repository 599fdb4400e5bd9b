#include "feature/ledger/activity_recorder.h"

#include "core/async/detached.h"
#include "core/logger/log.h"
#include "core/logger/secret_redactor.h"
#include "feature/home/presentation/cubit/home_cubit.h"
#include "feature/ledger/activity_ledger.h"

#include <QPointer>
#include <QStringBuilder>
#include <QUuid>
#include <chrono>

namespace norvane {

namespace {

constexpr std::chrono::hours pruneInterval{24};
constexpr qsizetype recentKindsKept = 64;

std::optional<QString> unlessEmpty(const QString& text) {
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Reasons quote errors and addresses; no secret of this process is kept with them.
QString safe(const QString& text) {
    return SecretRedactor::instance().redact(text);
}

LedgerChanges changesOf(const TaskEvent& event) {
    LedgerChanges changes;
    changes.finishedAt = event.at;
    using Stage = TaskEvent::Stage;
    switch (event.stage) {
    case Stage::received:
        break;
    case Stage::dropped:
        changes.outcome = TaskOutcome::dropped;
        changes.reason = safe(event.reason);
        break;
    case Stage::abandoned:
        changes.outcome = TaskOutcome::abandoned;
        changes.reason = safe(event.reason);
        changes.scrapeMs = event.scrapeMs;
        break;
    case Stage::uploadFailed:
        changes.outcome = TaskOutcome::uploadFailed;
        changes.reason = safe(event.reason);
        changes.resultBytes = event.resultBytes;
        changes.fileId = unlessEmpty(event.fileId);
        changes.scrapeMs = event.scrapeMs;
        break;
    case Stage::delivered:
        changes.outcome = TaskOutcome::delivered;
        changes.resultBytes = event.resultBytes;
        changes.fileId = event.fileId;
        changes.scrapeMs = event.scrapeMs;
        break;
    case Stage::rewarded:
        changes.outcome = TaskOutcome::rewarded;
        changes.addReward = event.reward;
        break;
    case Stage::recorded:
        changes.recordTx = unlessEmpty(event.recordTx);
        changes.mintTx = unlessEmpty(event.mintTx);
        break;
    case Stage::recordingFailed:
        changes.outcome = TaskOutcome::recordingFailed;
        changes.reason = safe(event.reason);
        changes.recordTx = unlessEmpty(event.recordTx);
        changes.mintTx = unlessEmpty(event.mintTx);
        break;
    }
    return changes;
}

} // namespace

ActivityRecorder::ActivityRecorder(ActivityLedger* ledger, QObject* parent)
    : QObject(parent)
    , _ledger(ledger)
    , _history(new ActivityModel(ledger, this))
    , _session(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    startDetached(awaitOpening());
    _pruneTimer.setInterval(pruneInterval);
    connect(&_pruneTimer, &QTimer::timeout, this, [this] {
        startDetached(_ledger->prune(QDateTime::currentDateTimeUtc()).then([](int) {}));
    });
    _pruneTimer.start();
}

ActivityRecorder::~ActivityRecorder() = default;

void ActivityRecorder::follow(HomeCubit* home) {
    connect(home, &HomeCubit::taskProgress, this, &ActivityRecorder::record);
}

QString ActivityRecorder::keyOf(quint64 task) const {
    return _session % u':' % QString::number(task);
}

QCoro::Task<void> ActivityRecorder::awaitOpening() {
    const QPointer<ActivityRecorder> self(this);
    auto opening = _ledger->opened();
    const LedgerDatabase::Opening opened = co_await opening;
    if (!self) {
        co_return;
    }
    if (!opened.notice.isEmpty()) {
        Log::error(opened.notice);
        _notice = opened.notice;
        Q_EMIT noticeChanged();
    }
    if (!opened.error.isEmpty()) {
        Log::error(QStringLiteral("The activity history is off: ") % opened.error);
        _failing = true;
        co_return;
    }
    auto reading = _ledger->lastTask();
    const std::optional<LedgerEntry> last = co_await reading;
    if (self && last && !_lastTask) {
        _lastTask = LastTask{last->kind, last->finishedAt.value_or(QDateTime()),
                             outcomeName(last->outcome)};
    }
}

void ActivityRecorder::record(const TaskEvent& event) {
    // A result handed to delivery outside a task has no row.
    if (event.task == 0) {
        return;
    }
    const QString key = keyOf(event.task);
    if (event.stage == TaskEvent::Stage::received) {
        _recentKinds.append({event.task, safe(event.kind)});
        if (_recentKinds.size() > recentKindsKept) {
            _recentKinds.removeFirst();
        }
        _lastTask = LastTask{safe(event.kind), QDateTime(), outcomeName(TaskOutcome::received)};
        LedgerEntry entry;
        entry.key = key;
        entry.kind = safe(event.kind);
        entry.address = safe(event.url);
        entry.receivedAt = event.at;
        startDetached(reportWrite(_ledger->insert(std::move(entry))));
        return;
    }
    const LedgerChanges changes = changesOf(event);
    if (changes.outcome) {
        QString kind;
        for (const auto& [task, taskKind] : std::as_const(_recentKinds)) {
            if (task == event.task) {
                kind = taskKind;
            }
        }
        _lastTask = LastTask{kind, event.at, outcomeName(*changes.outcome)};
    }
    startDetached(reportWrite(_ledger->update(key, changes)));
}

QCoro::Task<void> ActivityRecorder::reportWrite(QCoro::Task<QString> write) {
    const QPointer<ActivityRecorder> self(this);
    const QString failure = co_await std::move(write);
    if (!self) {
        co_return;
    }
    if (failure.isEmpty()) {
        _failing = false;
    } else if (!_failing) {
        _failing = true;
        Log::error(QStringLiteral("Failed to write the activity history: ") % failure);
    }
}

} // namespace norvane
