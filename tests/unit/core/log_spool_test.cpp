// The remote log sink's spool file: what it gives back after a restart, what it makes of
// a file cut short or damaged, and that appends only ever add to the file.
#include "core/storage/log_spool.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace norvane;

namespace {

using Entry = LogSpool::Entry;

// The three differ in their stack: none, a text, and one that is present but empty, so a spool
// that mixes up the first and the last fails the comparison. The second message has a non-ASCII
// character, which makes its byte count differ from its length in characters.
const QList<Entry> threeEntries{{1, QStringLiteral("first"), std::nullopt},
                                {2, QStringLiteral("second ✓"), QStringLiteral("#0 frame")},
                                {3, QStringLiteral("third"), QString()}};

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the whole file, and checks that every byte was written, so a damage case is exactly the
// damage intended.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Plays the restart: opens the file with a new spool and closes it on return, which leaves the
// file free for the next open. A failed open is only printed; the caller's comparison of the
// contents then shows it.
LogSpool::Contents reopened(const QString& path) {
    LogSpool spool(path);
    LogSpool::Contents contents;
    const QString failure = spool.open(contents);
    if (!failure.isEmpty()) {
        qWarning("%s", qPrintable(failure));
    }
    return contents;
}

} // namespace

class LogSpoolTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir _folder;
    QString _path;

    // A spool holding threeEntries; its bytes.
    QByteArray writeThree() {
        // Begins without a file, so the result holds the three entries and nothing from an earlier
        // test.
        QFile::remove(_path);
        LogSpool spool(_path);
        LogSpool::Contents contents;
        if (!spool.open(contents).isEmpty()) {
            return {};
        }
        for (const Entry& entry : threeEntries) {
            spool.append(entry);
        }
        // Read while the spool is still open, so this relies on each append having reached the
        // file when it returns.
        return bytesOf(_path);
    }

private Q_SLOTS:
    // Sets the path only and leaves the file, which is shared by the tests. The first test finds
    // an empty folder; a later one that needs a fresh spool removes the file itself.
    void init() { _path = _folder.filePath(QStringLiteral("spool.bin")); }

    void restartGivesBackWhatWasNotRemovedInOrder() {
        {
            // The inner blocks end a spool's life as a client's exit would. Without them the next
            // open would find the file still held.
            LogSpool spool(_path);
            LogSpool::Contents contents;
            QCOMPARE(spool.open(contents), QString());
            QVERIFY(contents.entries.isEmpty());
            for (const Entry& entry : threeEntries) {
                QCOMPARE(spool.append(entry), QString());
            }
            QCOMPARE(spool.remove({1}), QString());
            // Notes entry 2 as part of batch 77. The note alone removes nothing, so after the
            // restart entry 2 is given back together with it.
            QCOMPARE(spool.markPending({77, {2}}), QString());
        }
        LogSpool::Contents contents = reopened(_path);
        QCOMPARE(contents.problem, QString());
        // Entry 1 was removed, which leaves 2 and 3 in the order they were appended.
        QCOMPARE(contents.entries, threeEntries.mid(1));
        QCOMPARE(contents.pending, std::optional(LogSpool::Pending{77, {2}}));

        // The batch committed: removing it ends the pending note.
        {
            LogSpool spool(_path);
            QCOMPARE(spool.open(contents), QString());
            QCOMPARE(spool.remove({2}), QString());
        }
        contents = reopened(_path);
        QCOMPARE(contents.entries, threeEntries.mid(2));
        QVERIFY(!contents.pending);

        // A cleared note leaves the entries.
        {
            LogSpool spool(_path);
            QCOMPARE(spool.open(contents), QString());
            QCOMPARE(spool.markPending({78, {3}}), QString());
            // Unlike remove, this drops the note about batch 78 and keeps entry 3 for another try.
            QCOMPARE(spool.clearPending(), QString());
        }
        contents = reopened(_path);
        QCOMPARE(contents.entries, threeEntries.mid(2));
        QVERIFY(!contents.pending);
    }

    void appendsOnlyAddToTheFile() {
        const QByteArray before = writeThree();
        LogSpool spool(_path);
        LogSpool::Contents contents;
        QCOMPARE(spool.open(contents), QString());
        const Entry fourth{4, QStringLiteral("fourth"), std::nullopt};
        QCOMPARE(spool.append(fourth), QString());
        const QByteArray after = bytesOf(_path);
        // The file grows by exactly one record and its old bytes stay in front, so neither the
        // open nor the append rewrote anything.
        QCOMPARE(after.size(), before.size() + LogSpool::entryBytes(fourth));
        QVERIFY(after.startsWith(before));
    }

    void unreadableEndIsCutOffAndAppendsFollowTheLastGoodRecord_data() {
        QTest::addColumn<int>("change"); // what is done to the file of three entries
        // How many of the three entries must survive, counted from the front: reading ends at the
        // first bad record, even if whole ones follow.
        QTest::addColumn<int>("kept");
        QTest::newRow("last record cut after its frame") << 0 << 2;
        QTest::newRow("last record cut in its frame") << 1 << 2;
        QTest::newRow("garbage after the last record") << 2 << 3;
        QTest::newRow("a flipped byte in the middle record") << 3 << 1;
        QTest::newRow("an impossible length") << 4 << 2;
        QTest::newRow("not a spool at all") << 5 << 0;
        QTest::newRow("header cut short") << 6 << 0;
    }

    void unreadableEndIsCutOffAndAppendsFollowTheLastGoodRecord() {
        QFETCH(int, change);
        QFETCH(int, kept);
        QByteArray bytes = writeThree();
        const qsizetype third = LogSpool::entryBytes(threeEntries[2]);
        const qsizetype second = LogSpool::entryBytes(threeEntries[1]);
        switch (change) {
        case 0:
            bytes.chop(3);
            break;
        case 1:
            // Leaves only the first five bytes of the third record.
            bytes.chop(third - 5);
            break;
        case 2:
            // The length is given because the text has zero bytes in it, which would otherwise end
            // it early.
            bytes += QByteArray("\x07\x00\x00\x00garbage!", 12);
            break;
        case 3:
            // Hits the middle of the second record, counted from the end. With a file of 200
            // bytes, a third record of 30 and a second of 40, the second covers bytes 130 to 169
            // and byte 150 is changed. The third is intact but lies behind the damage, so only one
            // entry is kept.
            bytes[bytes.size() - third - second / 2] ^= 0x20;
            break;
        case 4:
            bytes.chop(third);
            bytes += QByteArray("\xff\xff\xff\x7f\0\0\0\0\1", 9);
            break;
        case 5:
            bytes = QByteArray("[{\"message\":\"x\"}]");
            break;
        case 6:
            bytes = LogSpool::magic.first(5);
            break;
        }
        writeBytes(_path, bytes);
        LogSpool::Contents contents;
        {
            LogSpool spool(_path);
            // Damage is not a failure to open: the result is empty, and contents.problem tells
            // what was wrong.
            QCOMPARE(spool.open(contents), QString());
            QVERIFY(!contents.problem.isEmpty());
            QCOMPARE(contents.entries, threeEntries.first(kept));
            QCOMPARE(spool.append({9, QStringLiteral("after the crash"), std::nullopt}), QString());
        }
        contents = reopened(_path);
        // No problem is left on the second open, so the bad end was really cut off. Had the append
        // gone behind it, the new entry would be out of reach.
        QCOMPARE(contents.problem, QString());
        QList<Entry> expected = threeEntries.first(kept);
        expected.append({9, QStringLiteral("after the crash"), std::nullopt});
        QCOMPARE(contents.entries, expected);
    }

    void mostlyDeadFileIsRewrittenWithTheLiveEntries() {
        QFile::remove(_path);
        {
            LogSpool spool(_path);
            LogSpool::Contents contents;
            QCOMPARE(spool.open(contents), QString());
            // 40 rounds of 50 messages with 2000 characters each make the 4 MB.
            const QString message(2000, u'x');
            quint64 id = 0;
            for (int round = 0; round < 40; ++round) {
                QList<quint64> batch;
                for (int i = 0; i < 50; ++i) {
                    QCOMPARE(spool.append({++id, message, std::nullopt}), QString());
                    batch.append(id);
                }
                // All but the last entry of each round are written.
                batch.removeLast();
                // 49 of 50 entries go in each round, so most of the file is soon dead and has to
                // be rewritten while the spool is in use.
                QCOMPARE(spool.remove(batch), QString());
            }
            // 4 MB were appended; what is left is 40 entries and at most 1 MiB of slack.
            QVERIFY2(spool.fileBytes() < 2 * 1024 * 1024,
                     qPrintable(QString::number(spool.fileBytes())));
            QCOMPARE(spool.append({++id, QStringLiteral("last"), std::nullopt}), QString());
        }
        const LogSpool::Contents contents = reopened(_path);
        // One survivor from each of the 40 rounds, with ids 50, 100 and so on up to 2000, and the
        // entry appended after the rewriting.
        QCOMPARE(contents.entries.size(), 41);
        QCOMPARE(contents.entries.first().id, quint64(50));
        QCOMPARE(contents.entries.last().message, QStringLiteral("last"));
    }

    void secondProcessOfTheSameUserDoesNotShareTheSpool() {
        // Stays open through the second open below. Both spools are in this one process, so the
        // hold on the file must work between two objects as well as between two clients.
        LogSpool first(_path);
        LogSpool::Contents contents;
        QCOMPARE(first.open(contents), QString());
        LogSpool second(_path);
        QCOMPARE(second.open(contents), QStringLiteral("another running client holds it"));
    }
};

QTEST_GUILESS_MAIN(LogSpoolTest)
#include "log_spool_test.moc"
