// What the activity ledger costs per task: the row written on arrival and the three
// updates of a rewarded task (delivered, rewarded, recorded), each committed on its
// own as the client does. Measured on the file directly (the worker thread's time)
// and through the ledger's worker as the UI thread sees it (waiting for each write).
// The ledger grows across the iterations, as it does over 90 days.
#include "feature/ledger/activity_ledger.h"
#include "feature/ledger/ledger_database.h"

#include "core/async/task.h"
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace norvane;

namespace {

LedgerEntry arrived(qint64 n) {
    LedgerEntry entry;
    entry.key = QStringLiteral("bench:") + QString::number(n);
    entry.kind = QStringLiteral("TWITTER_PROFILE");
    entry.address = QStringLiteral("https://x.com/someone_with_a_name");
    entry.receivedAt = QDateTime::currentDateTimeUtc();
    return entry;
}

const LedgerChanges delivered{.outcome = TaskOutcome::delivered,
                              .finishedAt = QDateTime::currentDateTimeUtc(),
                              .resultBytes = 18000,
                              .fileId = QStringLiteral("123456"),
                              .scrapeMs = 14500};
const LedgerChanges rewarded{.outcome = TaskOutcome::rewarded, .addReward = 0.5};
const LedgerChanges recorded{
    .recordTx =
        QStringLiteral("0x8f3c2b7a9e0d41c6b5f28a7e3d9c1b0a4f6e2d8c7b5a3918e0f1d2c3b4a59687"),
    .mintTx = QStringLiteral("0x1a2b3c4d5e6f708192a3b4c5d6e7f8091a2b3c4d5e6f708192a3b4c5d6e7f809")};

QString benchFolder() {
    static QTemporaryDir folder(QDir::currentPath() + QStringLiteral("/ledger-bench-XXXXXX"));
    return folder.path();
}

void taskOnTheFile(benchmark::State& state) {
    static int run = 0;
    LedgerDatabase ledger(benchFolder() + QStringLiteral("/direct-") + QString::number(++run) +
                          QStringLiteral(".sqlite"));
    if (const auto opening = ledger.open(QDateTime::currentDateTimeUtc());
        !opening.error.isEmpty()) {
        state.SkipWithError(qPrintable(opening.error));
        return;
    }
    qint64 n = 0;
    for (auto _ : state) {
        const LedgerEntry entry = arrived(++n);
        bool ok = ledger.insert(entry).isEmpty();
        ok = ledger.update(entry.key, delivered).isEmpty() && ok;
        ok = ledger.update(entry.key, rewarded).isEmpty() && ok;
        ok = ledger.update(entry.key, recorded).isEmpty() && ok;
        if (!ok) {
            state.SkipWithError("a write failed");
            return;
        }
    }
    state.counters["rows"] = static_cast<double>(n);
}
BENCHMARK(taskOnTheFile)->Unit(benchmark::kMicrosecond);

void taskThroughTheWorker(benchmark::State& state) {
    static int run = 0;
    ActivityLedger ledger(benchFolder() + QStringLiteral("/worker-") + QString::number(++run) +
                          QStringLiteral(".sqlite"));
    if (const auto opening = QCoro::waitFor(ledger.opened()); !opening.error.isEmpty()) {
        state.SkipWithError(qPrintable(opening.error));
        return;
    }
    qint64 n = 0;
    for (auto _ : state) {
        const LedgerEntry entry = arrived(++n);
        bool ok = QCoro::waitFor(ledger.insert(entry)).isEmpty();
        ok = QCoro::waitFor(ledger.update(entry.key, delivered)).isEmpty() && ok;
        ok = QCoro::waitFor(ledger.update(entry.key, rewarded)).isEmpty() && ok;
        ok = QCoro::waitFor(ledger.update(entry.key, recorded)).isEmpty() && ok;
        if (!ok) {
            state.SkipWithError("a write failed");
            return;
        }
    }
}
BENCHMARK(taskThroughTheWorker)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
