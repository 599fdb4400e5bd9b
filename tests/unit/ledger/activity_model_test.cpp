#include "feature/ledger/activity_ledger.h"
#include "feature/ledger/activity_model.h"
#include "feature/ledger/ledger_database.h"

#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace norvane;

namespace {

constexpr int taskCount = 1050;

// Every third task was dropped; the others were delivered.
bool isDropped(int task) {
    return task % 3 == 0;
}

} // namespace

class ActivityModelTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> _folder;
    std::unique_ptr<ActivityLedger> _ledger;
    QDateTime _noon;

    QString path() const { return _folder->filePath(QStringLiteral("activity.sqlite")); }

    // All rows the model can read, page by page.
    static void readAll(ActivityModel& model) {
        while (model.canFetchMore({}) || model.loading()) {
            if (!model.loading()) {
                model.fetchMore({});
            }
            QTRY_VERIFY(!model.loading());
        }
    }

    static QString keyAt(const ActivityModel& model, int row) { return model.entryAt(row).key; }

private Q_SLOTS:
    void init() {
        _folder = std::make_unique<QTemporaryDir>();
        _noon = QDateTime(QDate::currentDate(), QTime(12, 0)).toUTC();
        {
            LedgerDatabase database(path());
            QVERIFY(database.open(QDateTime::currentDateTimeUtc()).error.isEmpty());
            for (int task = 0; task < taskCount; ++task) {
                LedgerEntry entry;
                entry.key = QString::number(task);
                entry.kind = QStringLiteral("TWITTER_POST");
                entry.address = QStringLiteral("https://x.com/a/status/") + entry.key;
                entry.receivedAt = _noon.addSecs(task);
                QCOMPARE(database.insert(entry), QString());
                const LedgerChanges changes =
                    isDropped(task) ? LedgerChanges{.outcome = TaskOutcome::dropped,
                                                    .reason = QStringLiteral("busy")}
                                    : LedgerChanges{.outcome = TaskOutcome::delivered};
                QCOMPARE(database.update(entry.key, changes), QString());
            }
        }
        _ledger = std::make_unique<ActivityLedger>(path());
    }

    void cleanup() {
        _ledger.reset();
        _folder.reset();
    }

    void pagesArriveNewestFirstUntilTheLastRow() {
        ActivityModel model(_ledger.get());
        model.reload();
        QTRY_COMPARE(model.rowCount(), ActivityModel::pageSize);
        QCOMPARE(keyAt(model, 0), QString::number(taskCount - 1));
        QVERIFY(model.canFetchMore({}));

        readAll(model);
        QCOMPARE(model.rowCount(), taskCount);
        QVERIFY(!model.canFetchMore({}));
        for (int row = 0; row < taskCount; ++row) {
            QCOMPARE(keyAt(model, row), QString::number(taskCount - 1 - row));
        }
        // Task 1047 is the newest dropped one.
        const QModelIndex dropped = model.index(2);
        QCOMPARE(model.data(dropped, ActivityModel::OutcomeRole).toString(), u"dropped");
        QCOMPARE(model.data(dropped, ActivityModel::ReasonRole).toString(), u"busy");

        // Today's counts and reasons came with the reload.
        QTRY_VERIFY(!model.days().isEmpty());
        const QVariantMap today = model.days().constFirst().toMap();
        QCOMPARE(today.value(u"received"_qs).toInt(), taskCount);
        QCOMPARE(today.value(u"dropped"_qs).toInt(), taskCount / 3);
        const QVariantMap reason = today.value(u"topReasons"_qs).toList().value(0).toMap();
        QCOMPARE(reason.value(u"reason"_qs).toString(), u"busy");
        QCOMPARE(reason.value(u"count"_qs).toInt(), taskCount / 3);
    }

    void aFilterChangeStartsAfreshAndDropsLatePages() {
        ActivityModel model(_ledger.get());
        model.reload();
        QTRY_COMPARE(model.rowCount(), ActivityModel::pageSize);
        model.fetchMore({});
        QVERIFY(model.loading());
        // The page asked for above arrives after the change and must not be shown.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        model.setOutcomeFilter(QStringLiteral("dropped"));
        QCOMPARE(resets.size(), 1);
        QCOMPARE(model.rowCount(), 0);

        readAll(model);
        QCOMPARE(model.rowCount(), taskCount / 3);
        for (int row = 0; row < model.rowCount(); ++row) {
            QCOMPARE(model.entryAt(row).outcome, TaskOutcome::dropped);
            if (row > 0) {
                QVERIFY(model.entryAt(row).id < model.entryAt(row - 1).id);
            }
        }

        // An unknown outcome means every task.
        model.setOutcomeFilter(QStringLiteral("no such outcome"));
        QCOMPARE(model.outcomeFilter(), QString());
        readAll(model);
        QCOMPARE(model.rowCount(), taskCount);
    }

    // A list view fetches the first page itself when the model is reset; the reload's own
    // fetch then adds nothing.
    void aReloadUnderAFetchingViewListsEachRowOnce() {
        ActivityModel model(_ledger.get());
        readAll(model);
        connect(&model, &QAbstractItemModel::modelReset, &model, [&model] {
            if (model.canFetchMore({})) {
                model.fetchMore({});
            }
        });
        model.reload();
        QTRY_VERIFY(!model.loading());
        readAll(model);
        QSet<qint64> ids;
        for (int row = 0; row < model.rowCount(); ++row) {
            ids.insert(model.entryAt(row).id);
        }
        QCOMPARE(model.rowCount(), taskCount);
        QCOMPARE(ids.size(), taskCount);
    }

    void exportsTheFilteredRowsToTheChosenFile_data() {
        QTest::addColumn<bool>("withScheme");
        QTest::newRow("file address") << true;
        // What Qt Quick's own file dialog gives for a typed name.
        QTest::newRow("path without a scheme") << false;
    }

    void exportsTheFilteredRowsToTheChosenFile() {
        QFETCH(bool, withScheme);
        ActivityModel model(_ledger.get());
        model.setOutcomeFilter(QStringLiteral("dropped"));
        const QString file = _folder->filePath(QStringLiteral("out.csv"));
        QFile::remove(file);
        model.exportCsv(withScheme ? QUrl::fromLocalFile(file) : QUrl(file));
        QVERIFY(model.exporting());
        QTRY_VERIFY(!model.exporting());
        QVERIFY2(model.exportMessage().startsWith(u"Saved to"), qPrintable(model.exportMessage()));

        QFile csv(file);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = csv.readAll().split('\n');
        // The header, the dropped rows, and the empty rest after the last line end.
        QCOMPARE(lines.size(), 1 + taskCount / 3 + 1);
        QVERIFY(lines.at(0).startsWith("received_at,finished_at,kind,address,outcome,reason"));
        QVERIFY(lines.at(1).contains(",dropped,busy,"));
        const QByteArray newest = "/status/" + QByteArray::number(taskCount - 3);
        QVERIFY(lines.at(1).contains(newest));
    }

    void anAddressElsewhereIsRefusedWithAReason_data() {
        QTest::addColumn<QUrl>("address");
        QTest::newRow("web") << QUrl(QStringLiteral("https://example.org/out.csv"));
        QTest::newRow("relative") << QUrl(QStringLiteral("out.csv"));
        QTest::newRow("folder") << QUrl(QStringLiteral("/tmp/"));
    }

    void anAddressElsewhereIsRefusedWithAReason() {
        QFETCH(QUrl, address);
        ActivityModel model(_ledger.get());
        model.exportCsv(address);
        QVERIFY(!model.exporting());
        QCOMPARE(model.exportMessage(), QStringLiteral("Choose a file on this computer."));
    }

    void anExportIntoAMissingFolderFailsVisibly() {
        ActivityModel model(_ledger.get());
        model.exportCsv(QUrl::fromLocalFile(_folder->filePath(QStringLiteral("none/out.csv"))));
        QTRY_VERIFY(!model.exporting());
        QVERIFY2(model.exportMessage().startsWith(u"Cannot write"),
                 qPrintable(model.exportMessage()));
    }
};

QTEST_GUILESS_MAIN(ActivityModelTest)
#include "activity_model_test.moc"
