// Writes tasks into the ledger at the path given, one after another, as the client
// does: each row when its task arrives, then its delivery. A line on standard output
// follows each write once it is done:
//   received <key>
//   delivered <key>
// It never ends on its own; the crash test kills it.
#include "feature/ledger/activity_ledger.h"

#include "core/async/detached.h"
#include "core/async/task.h"
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

using namespace norvane;

namespace {

QCoro::Task<int> writeForever(ActivityLedger* ledger) {
    const auto opening = co_await ledger->opened();
    if (!opening.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(opening.error));
        co_return 1;
    }
    for (int i = 0;; ++i) {
        const QString key = QStringLiteral("task-") + QString::number(i);
        LedgerEntry entry;
        entry.key = key;
        entry.kind = QStringLiteral("TWITTER_PROFILE");
        entry.address = QStringLiteral("https://x.com/someone");
        entry.receivedAt = QDateTime::currentDateTimeUtc();
        auto inserting = ledger->insert(entry);
        const QString inserted = co_await inserting;
        if (!inserted.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(inserted));
            co_return 1;
        }
        std::printf("received %s\n", qPrintable(key));
        std::fflush(stdout);
        auto delivering = ledger->update(key, {.outcome = TaskOutcome::delivered,
                                               .finishedAt = QDateTime::currentDateTimeUtc(),
                                               .resultBytes = 2,
                                               .fileId = QString::number(i)});
        const QString updated = co_await delivering;
        if (!updated.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(updated));
            co_return 1;
        }
        std::printf("delivered %s\n", qPrintable(key));
        std::fflush(stdout);
    }
}

QCoro::Task<void> writeAndExit(ActivityLedger* ledger) {
    auto writing = writeForever(ledger);
    QCoreApplication::exit(co_await writing);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fputs("usage: ledger_writer_helper LEDGER_FILE\n", stderr);
        return 2;
    }
    ActivityLedger ledger(QString::fromLocal8Bit(argv[1]));
    QTimer::singleShot(0, [&ledger] { startDetached(writeAndExit(&ledger)); });
    return QCoreApplication::exec();
}
