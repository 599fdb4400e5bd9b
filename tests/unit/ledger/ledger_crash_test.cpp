// A process killed while it writes the ledger loses no row it had written, leaves a
// file that opens without being set aside, and its unfinished task reads as ended by
// the stop.
#include "feature/ledger/ledger_database.h"

#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace norvane;

class LedgerCrashTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rowsWrittenBeforeAKillSurviveIt() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("activity.sqlite"));
        QProcess writer;
        writer.start(qEnvironmentVariable("LEDGER_WRITER_HELPER"), {path});
        QVERIFY2(writer.waitForStarted(), qPrintable(writer.errorString()));

        QSet<QString> received;
        QSet<QString> delivered;
        QByteArray pending;
        while (delivered.size() < 200) {
            QVERIFY2(writer.waitForReadyRead(10000), writer.readAllStandardError().constData());
            pending += writer.readAllStandardOutput();
            qsizetype end;
            while ((end = pending.indexOf('\n')) >= 0) {
                const QString line = QString::fromUtf8(pending.left(end));
                pending.remove(0, end + 1);
                const QString key = line.section(u' ', 1);
                (line.startsWith(u"received ") ? received : delivered).insert(key);
            }
        }
        // Killed in the middle of its writes, with no chance to close anything.
        writer.kill();
        QVERIFY(writer.waitForFinished(10000));
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

        LedgerDatabase ledger(path);
        const auto opening = ledger.open(QDateTime::currentDateTimeUtc());
        QVERIFY2(opening.error.isEmpty(), qPrintable(opening.error));
        QVERIFY2(opening.notice.isEmpty(), qPrintable(opening.notice));
        QHash<QString, LedgerEntry> rows;
        for (const LedgerEntry& row : ledger.recent(1000000)) {
            rows.insert(row.key, row);
        }
        for (const QString& key : std::as_const(received)) {
            QVERIFY2(rows.contains(key), qPrintable(key));
            const LedgerEntry& row = rows.value(key);
            if (delivered.contains(key)) {
                QCOMPARE(row.outcome, TaskOutcome::delivered);
                QCOMPARE(row.fileId, key.section(u'-', 1));
            } else {
                QVERIFY2(row.outcome == TaskOutcome::delivered ||
                             (row.outcome == TaskOutcome::abandoned &&
                              row.reason == LedgerDatabase::interruptedReason()),
                         qPrintable(key));
            }
        }
        // Nothing still reads as on its way.
        QCOMPARE(ledger.recent(10, TaskOutcome::received).size(), 0);
    }
};

QTEST_GUILESS_MAIN(LedgerCrashTest)

#include "ledger_crash_test.moc"
