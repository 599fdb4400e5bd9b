// What the Activity screen's paging costs with a full ledger: 100,000 task rows (more
// than 90 days hold at a task a minute), and one page of 200 rows read newest first at
// the top, in the middle and at the end, with and without an outcome filter. Each page
// is read on the ledger's worker while the view scrolls, so this is how long a page
// takes to appear, not a stall of the window.
#include "feature/ledger/activity_model.h"
#include "feature/ledger/ledger_database.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace norvane;

namespace {

constexpr int rowCount = 100000;
// One task in this many ends abandoned: a filter that keeps few rows.
constexpr int abandonedEvery = 50;

// None when the ledger could not be made.
LedgerDatabase* filledLedger() {
    // On a memory-backed folder where there is one: filling commits every row.
    static QTemporaryDir folder((QDir(QStringLiteral("/dev/shm")).exists()
                                     ? QStringLiteral("/dev/shm")
                                     : QDir::currentPath()) +
                                QStringLiteral("/ledger-paging-XXXXXX"));
    static LedgerDatabase ledger(folder.path() + QStringLiteral("/activity.sqlite"));
    static const bool filled = [] {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        if (!ledger.open(now).error.isEmpty()) {
            return false;
        }
        for (int n = 0; n < rowCount; ++n) {
            LedgerEntry entry;
            entry.key = QStringLiteral("bench:") + QString::number(n);
            entry.kind = QStringLiteral("TWITTER_PROFILE");
            entry.address = QStringLiteral("https://x.com/someone_with_a_name");
            entry.receivedAt = now.addSecs(n - rowCount);
            if (!ledger.insert(entry).isEmpty()) {
                return false;
            }
            const LedgerChanges changes{.outcome = n % abandonedEvery == 0 ? TaskOutcome::abandoned
                                                                           : TaskOutcome::delivered,
                                        .finishedAt = entry.receivedAt.addSecs(20)};
            if (!ledger.update(entry.key, changes).isEmpty()) {
                return false;
            }
        }
        return true;
    }();
    return filled ? &ledger : nullptr;
}

// The id of the row `depth` rows below the newest one in the filter.
std::optional<qint64> cursorAt(LedgerDatabase& ledger, std::optional<TaskOutcome> outcome,
                               int depth) {
    if (depth == 0) {
        return std::nullopt;
    }
    const QList<LedgerEntry> above = ledger.recent(depth, outcome);
    return above.isEmpty() ? std::nullopt : std::optional<qint64>(above.constLast().id);
}

void pageAtDepth(benchmark::State& state, std::optional<TaskOutcome> outcome) {
    LedgerDatabase* ledger = filledLedger();
    if (!ledger) {
        state.SkipWithError("the ledger could not be filled");
        return;
    }
    const int filterRows = outcome ? rowCount / abandonedEvery : rowCount;
    const int depth = int(state.range(0) * (filterRows - ActivityModel::pageSize) / 100);
    const std::optional<qint64> before = cursorAt(*ledger, outcome, depth);
    for (auto _ : state) {
        const QList<LedgerEntry> page = ledger->recent(ActivityModel::pageSize, outcome, before);
        if (page.size() != ActivityModel::pageSize) {
            state.SkipWithError("a page came back short");
            return;
        }
        benchmark::DoNotOptimize(page.constFirst().id);
    }
    state.SetLabel(QStringLiteral("%1 % down").arg(state.range(0)).toStdString());
}

void pageOfEveryTask(benchmark::State& state) {
    pageAtDepth(state, std::nullopt);
}

void pageOfAbandonedTasks(benchmark::State& state) {
    pageAtDepth(state, TaskOutcome::abandoned);
}

} // namespace

BENCHMARK(pageOfEveryTask)->Arg(0)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(pageOfAbandonedTasks)->Arg(0)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
