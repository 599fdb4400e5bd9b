#include "feature/ledger/ledger_csv.h"

#include <QTest>

using namespace norvane;

class LedgerCsvTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cellsAreQuotedAndDefused_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cell");
        QTest::newRow("plain") << u"TWITTER_POST"_qs << u"TWITTER_POST"_qs;
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("comma") << u"a,b"_qs << u"\"a,b\""_qs;
        QTest::newRow("quote") << u"say \"hi\""_qs << u"\"say \"\"hi\"\"\""_qs;
        QTest::newRow("newline") << u"one\ntwo"_qs << u"\"one\ntwo\""_qs;
        QTest::newRow("carriage return") << u"one\rtwo"_qs << u"\"one\rtwo\""_qs;
        QTest::newRow("formula =") << u"=HYPERLINK(\"x\")"_qs << u"\"'=HYPERLINK(\"\"x\"\")\""_qs;
        QTest::newRow("formula +") << u"+1"_qs << u"'+1"_qs;
        QTest::newRow("formula -") << u"-2+3"_qs << u"'-2+3"_qs;
        QTest::newRow("formula @") << u"@SUM(A1)"_qs << u"'@SUM(A1)"_qs;
        QTest::newRow("formula with comma") << u"=1,2"_qs << u"\"'=1,2\""_qs;
        QTest::newRow("sign inside") << u"a=b"_qs << u"a=b"_qs;
    }

    void cellsAreQuotedAndDefused() {
        QFETCH(QString, text);
        QFETCH(QString, cell);
        QCOMPARE(csvCell(text), cell);
    }

    void aLineKeepsEmptyCellsAndEndsWithCrLf() {
        QCOMPARE(csvLine({u"a"_qs, QString(), u"b,c"_qs}), u"a,,\"b,c\"\r\n"_qs);
    }

    void aRowCarriesEveryField() {
        LedgerEntry entry;
        entry.kind = u"TWITTER_POST"_qs;
        entry.address = u"https://x.com/a?x=1,2"_qs;
        entry.receivedAt = QDateTime(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC);
        entry.finishedAt = entry.receivedAt.addSecs(9);
        entry.outcome = TaskOutcome::rewarded;
        entry.resultBytes = 2048;
        entry.fileId = u"f1"_qs;
        entry.reward = 1.5;
        entry.recordTx = u"0xab"_qs;
        entry.mintTx = u"0xcd"_qs;
        entry.scrapeMs = 9000;
        QCOMPARE(ledgerCsvLine(entry),
                 u"2026-12-15T12:00:00.000Z,2026-12-15T12:00:09.000Z,TWITTER_POST,"
                 "\"https://x.com/a?x=1,2\",rewarded,,2048,f1,1.5,0xab,0xcd,9000\r\n"_qs);
    }
};

QTEST_GUILESS_MAIN(LedgerCsvTest)
#include "ledger_csv_test.moc"
