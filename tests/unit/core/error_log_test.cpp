// The local error log: file format, timestamps, bursts, bad files, and secrets.
#include "core/logger/console_printer.h"
#include "core/logger/error_logger.h"
#include "core/logger/log.h"
#include "core/logger/secret_redactor.h"
#include "core/storage/postgres_service.h"
#include "temporary_home.h"

#include "core/async/task.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <cstdio>
#include <unistd.h>

using namespace norvane;
using namespace Qt::StringLiterals;

// addColumn and QFETCH carry values through Qt's meta-type system, so ConsoleDetail has to be
// declared to it before consoleDetailDecidesWhatIsPrinted can use it as a column. The macro must
// stand outside any namespace, hence the full name.
Q_DECLARE_METATYPE(norvane::ConsoleDetail)

class ErrorLogTest : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object, so the temporary home is removed only after the last test
    // has run.
    QTemporaryDir _home;

    // Reads the log file alone, not its journal, so a test that wants fresh appends in these bytes
    // must call foldJournal first. A missing file and an empty one both give an empty array.
    static QByteArray fileBytes() {
        QFile file(ErrorLogger::logFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Replaces the whole content. The parent folder is made first, because nothing may have been
    // logged yet under the temporary home.
    static void writeFile(const QByteArray& bytes,
                          const QString& path = ErrorLogger::logFilePath()) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    static QString journal() { return ErrorLogger::journalPath(ErrorLogger::logFilePath()); }

    // Every file the log keeps: the file, its journal and a journal set aside for a fold.
    static QByteArray allLogBytes() {
        // The secrets test searches these bytes: a record can sit in any of the three places,
        // depending on how far a fold has come. Files that do not exist add nothing.
        QByteArray bytes;
        for (const QString& path : {ErrorLogger::logFilePath(), journal(),
                                    QString(journal() + QStringLiteral(".folding"))}) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly)) {
                bytes += file.readAll();
            }
        }
        return bytes;
    }

    // The timestamp is fixed, so two records with the same message are equal byte for byte. The
    // crash cases need that to have one record lie in two files. Padding only lengthens the trace,
    // to reach the size limit with fewer records.
    static QJsonObject record(const QString& message, const QString& padding = {}) {
        return QJsonObject{{QStringLiteral("message"), message},
                           {QStringLiteral("timestamp"), QStringLiteral("2026-01-02T03:04:05.678")},
                           {QStringLiteral("trace"), QString(QStringLiteral("null") + padding)}};
    }

    // A journal line is one compact JSON object and a newline. JSON escapes newlines inside
    // strings, so the raw newline can only be the end of a record.
    static QByteArray line(const QString& message) {
        return QJsonDocument(record(message)).toJson(QJsonDocument::Compact) + '\n';
    }

    // A value that is not an object gives an empty string instead of being skipped, so the list
    // has as many items as the array and a stray value shows up in comparisons.
    static QStringList messages(const QJsonArray& records) {
        QStringList list;
        for (const QJsonValue& value : records) {
            list.append(value.toObject().value(u"message").toString());
        }
        return list;
    }

private Q_SLOTS:
    // Has to come before the first use of the log, since init deletes log files. If the check
    // fails, Qt Test runs none of the tests, so nothing outside the temporary home gets cleared.
    void initTestCase() {
        norvane::test::useTemporaryHome(_home);
        QVERIFY(ErrorLogger::logFilePath().startsWith(_home.path()));
    }

    // Runs before each test and each data row, so none of them sees records of the one before.
    // waitFor runs an event loop until the task has ended.
    void init() { QCoro::waitFor(ErrorLogger::clearLogs()); }

    void writesCompactRecordsInOrder() {
        QCoro::waitFor(ErrorLogger::logError(QStringLiteral("first"), QStringLiteral("null")));
        QCoro::waitFor(
            ErrorLogger::logError(QStringLiteral("second \"quoted\""), QStringLiteral("#0 main")));
        // Appends go to the journal first; without the fold fileBytes would not show the two
        // records.
        QCoro::waitFor(ErrorLogger::foldJournal());
        const QByteArray bytes = fileBytes();
        // Anchored at both ends, so added whitespace, a trailing newline, another key order or an
        // extra field fails. The quotes inside the second message must arrive escaped.
        const QRegularExpression format(QStringLiteral(
            "^\\[\\{\"message\":\"first\",\"timestamp\":\"[^\"]+\",\"trace\":\"null\"\\},"
            "\\{\"message\":\"second \\\\\"quoted\\\\\"\",\"timestamp\":\"[^\"]+\",\"trace\":\"#0 "
            "main\"\\}\\]$"));
        QVERIFY2(format.match(QString::fromUtf8(bytes)).hasMatch(), bytes.constData());
        const auto records = QCoro::waitFor(ErrorLogger::readLogs());
        QCOMPARE(records.size(), 2);
        // Local time without a zone suffix, with three or six fraction digits and no other number
        // of them.
        const QRegularExpression timestamp(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.(\\d{3}|\\d{6})$"));
        QVERIFY(timestamp.match(records[0].toObject()[u"timestamp"].toString()).hasMatch());
    }

    void timestampHasThreeOrSixFractionDigits_data() {
        QTest::addColumn<int>("micros");
        QTest::addColumn<QString>("expected");
        // The base time ends in 6 ms. With 0 extra microseconds the fraction stays "006"; with 7
        // it becomes "006" followed by "007", padded with zeros to three digits.
        QTest::newRow("whole milliseconds") << 0 << QStringLiteral("2024-01-02T03:04:05.006");
        QTest::newRow("microseconds") << 7 << QStringLiteral("2024-01-02T03:04:05.006007");
        QTest::newRow("more microseconds") << 999 << QStringLiteral("2024-01-02T03:04:05.006999");
    }

    void timestampHasThreeOrSixFractionDigits() {
        QFETCH(int, micros);
        QFETCH(QString, expected);
        // QTime's last argument is the 6 milliseconds. QDateTime holds nothing finer, which is why
        // the microseconds are passed beside it.
        const QDateTime local(QDate(2024, 1, 2), QTime(3, 4, 5, 6), Qt::LocalTime);
        QCOMPARE(ErrorLogger::timestamp(local, micros), expected);
    }

    void burstOfHundredKeepsEveryRecord() {
        // All hundred calls are made before the first one is awaited, so appends can overlap.
        // Awaiting each call in turn would not test a burst.
        std::vector<QCoro::Task<void>> appends;
        for (int i = 0; i < 100; ++i) {
            appends.push_back(ErrorLogger::logError(QString::number(i), QStringLiteral("null")));
        }
        for (auto& append : appends) {
            QCoro::waitFor(std::move(append));
        }
        const auto records = QCoro::waitFor(ErrorLogger::readLogs());
        QCOMPARE(records.size(), 100);
        for (int i = 0; i < 100; ++i) {
            // Record i must hold the number i, so a lost, repeated or reordered record fails here
            // even where the count is right.
            QCOMPARE(records[i].toObject()[u"message"].toString(), QString::number(i));
        }
    }

    void malformedFileReadsEmptyAndIsReplaced_data() {
        QTest::addColumn<QByteArray>("content");
        // Valid JSON, but not the array a log has to be.
        QTest::newRow("object") << QByteArray("{}");
        QTest::newRow("invalid") << QByteArray("[{\"message\":");
        // The length is given because the data starts with a zero byte; without it the array would
        // be empty and the row would test nothing.
        QTest::newRow("binary") << QByteArray("\x00\xff\x10", 3);
    }

    void malformedFileReadsEmptyAndIsReplaced() {
        QFETCH(QByteArray, content);
        writeFile(content);
        // A bad file reads as no records rather than as an error, and the append after it must
        // work without any repair by the caller.
        QVERIFY(QCoro::waitFor(ErrorLogger::readLogs()).isEmpty());
        QCoro::waitFor(ErrorLogger::logError(QStringLiteral("fresh"), QStringLiteral("null")));
        const auto records = QCoro::waitFor(ErrorLogger::readLogs());
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0].toObject()[u"message"].toString(), QStringLiteral("fresh"));
    }

    void logIsCappedDroppingTheOldest_data() {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("padding");
        QTest::addColumn<int>("appended");
        // The file starts exactly at the record limit, so five appends go past it by five and the
        // oldest records have to give way.
        QTest::newRow("by records") << int(ErrorLogger::maxRecords) << 0 << 5;
        // About 1,100 bytes a record: 5,000 of them are past 5 MiB.
        QTest::newRow("by bytes") << 5000 << 1000 << 1;
    }

    void logIsCappedDroppingTheOldest() {
        QFETCH(int, records);
        QFETCH(int, padding);
        QFETCH(int, appended);
        QJsonArray old;
        for (int i = 0; i < records; ++i) {
            // Numbered from oldest to newest: "old 0" must be the first to go, and the highest
            // number has to stay.
            old.append(record(u"old " + QString::number(i), QString(padding, u'.')));
        }
        writeFile(QJsonDocument(old).toJson(QJsonDocument::Compact));
        for (int i = 0; i < appended; ++i) {
            QCoro::waitFor(
                ErrorLogger::logError(u"new " + QString::number(i), QStringLiteral("null")));
        }
        // The first round reads the file together with its journal, the second reads what the fold
        // at the end of the first round left. The limits and the order must hold in both.
        for (int round = 0; round < 2; ++round) {
            const QJsonArray read = QCoro::waitFor(ErrorLogger::readLogs());
            QVERIFY(read.size() <= ErrorLogger::maxRecords);
            QVERIFY(QJsonDocument(read).toJson(QJsonDocument::Compact).size() <=
                    ErrorLogger::maxBytes);
            const QStringList kept = messages(read);
            const QString firstKept = kept.first();
            // The newest come last, and what went were the oldest.
            QCOMPARE(kept.last(), u"new " + QString::number(appended - 1));
            QVERIFY(firstKept.startsWith(u"old ") && firstKept != u"old 0");
            // The record just before the appended ones must be the newest old one. With 5 appended
            // it is the sixth from the end; anything else there means a gap in the middle instead
            // of a cut at the old end.
            QCOMPARE(kept.mid(kept.size() - appended - 1, 1),
                     QStringList{u"old " + QString::number(records - 1)});
            // Folded, the file itself keeps to the bounds.
            QCoro::waitFor(ErrorLogger::foldJournal());
            QVERIFY(fileBytes().size() <= ErrorLogger::maxBytes);
            // The file alone, without the journal, must now give the same messages that the
            // combined read gave before the fold.
            QCOMPARE(messages(ErrorLogger::parseRecords(fileBytes())), kept);
        }
    }

    void appendAddsToTheJournalAndLeavesTheFileAsItIs() {
        QJsonArray old;
        for (int i = 0; i < 1000; ++i) {
            old.append(record(u"old " + QString::number(i)));
        }
        // Kept to compare byte for byte: an append that rewrote the file, even with equal records,
        // would cost more the longer the log is. One append must stay below the number that starts
        // a fold.
        const QByteArray before = QJsonDocument(old).toJson(QJsonDocument::Compact);
        writeFile(before);
        QCoro::waitFor(ErrorLogger::logError(QStringLiteral("new"), QStringLiteral("null")));
        QCOMPARE(fileBytes(), before);
        const QStringList read = messages(QCoro::waitFor(ErrorLogger::readLogs()));
        // 1000 records from the file and one from the journal, with the journal's record last.
        QCOMPARE(read.size(), 1001);
        QCOMPARE(read.last(), QStringLiteral("new"));
    }

    void journalIsFoldedIntoTheFileOnceItHasGrown() {
        // Exactly as many appends as start a fold, with no call to foldJournal, so the logger has
        // to start it by itself.
        for (int i = 0; i < ErrorLogger::foldAfterRecords; ++i) {
            QCoro::waitFor(ErrorLogger::logError(QString::number(i), QStringLiteral("null")));
        }
        // The fold runs on the file worker before this read.
        const QJsonArray read = QCoro::waitFor(ErrorLogger::readLogs());
        QCOMPARE(read.size(), ErrorLogger::foldAfterRecords);
        // The file alone holds everything the read gave, so no record is still waiting in the
        // journal.
        QCOMPARE(ErrorLogger::parseRecords(fileBytes()), read);
        // QFileInfo gives size 0 for a missing file too, so the journal may be either emptied or
        // removed.
        QVERIFY(QFileInfo(journal()).size() == 0);
        QVERIFY(!QFile::exists(journal() + QStringLiteral(".folding")));
    }

    // What a crash leaves behind reads without a loss or a repeat, and the next append and
    // fold carry on from it.
    void crashLeftoversReadWholeAndOnce_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("folding");
        QTest::addColumn<QByteArray>("journal");
        QTest::addColumn<QStringList>("expected");
        // Builds the content of the main file, a JSON array; the folding and journal columns are
        // made of lines instead. Each row is the state of the three files at the moment of the
        // crash.
        const auto array = [](const QStringList& messages) {
            QJsonArray records;
            for (const QString& message : messages) {
                records.append(record(message));
            }
            return QJsonDocument(records).toJson(QJsonDocument::Compact);
        };
        // chopped(9) takes the newline and the eight characters before it, so r2 ends right after
        // its "trace" key and is no whole record. The garbage line before it must not cost r1.
        QTest::newRow("journal's last line cut short, a garbage line")
            << QByteArray() << QByteArray()
            << line(u"r1"_qs) + "\x01garbage\n" + line(u"r2"_qs).chopped(9)
            << QStringList{u"r1"_qs};
        // The file already holds r1 and r2 while the set-aside journal was not yet removed.
        // Reading both without a check would give them twice.
        QTest::newRow("fold stopped after the file was replaced")
            << array({u"r1"_qs, u"r2"_qs}) << line(u"r1"_qs) + line(u"r2"_qs) << line(u"r3"_qs)
            << QStringList{u"r1"_qs, u"r2"_qs, u"r3"_qs};
        // Here the set-aside records are nowhere else, so they must be read, and between the file
        // and the newer journal to keep the order.
        QTest::newRow("fold stopped before the file was replaced")
            << array({u"r0"_qs}) << line(u"r1"_qs) + line(u"r2"_qs) << line(u"r3"_qs)
            << QStringList{u"r0"_qs, u"r1"_qs, u"r2"_qs, u"r3"_qs};
    }

    void crashLeftoversReadWholeAndOnce() {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, folding);
        QFETCH(QByteArray, journal);
        QFETCH(QStringList, expected);
        // An empty column stands for a file that does not exist, not for an empty one; init has
        // already removed what was there.
        if (!file.isEmpty()) {
            writeFile(file);
        }
        if (!folding.isEmpty()) {
            // The fetched variable hides the static method of the same name, hence this->.
            writeFile(folding, this->journal() + QStringLiteral(".folding"));
        }
        writeFile(journal, this->journal());
        QCOMPARE(messages(QCoro::waitFor(ErrorLogger::readLogs())), expected);
        // In the first row the journal ends in the middle of a line. The new record must not be
        // joined to that remainder, or both would be unreadable.
        QCoro::waitFor(ErrorLogger::logError(QStringLiteral("next"), QStringLiteral("null")));
        expected.append(QStringLiteral("next"));
        QCOMPARE(messages(QCoro::waitFor(ErrorLogger::readLogs())), expected);
        // The fold has to take in the leftovers as well. Afterwards the file alone holds each
        // message once, and the last read shows that nothing left beside it is counted again.
        QCoro::waitFor(ErrorLogger::foldJournal());
        QCOMPARE(messages(ErrorLogger::parseRecords(fileBytes())), expected);
        QCOMPARE(messages(QCoro::waitFor(ErrorLogger::readLogs())), expected);
    }

    void clearRemovesTheJournalToo() {
        QCoro::waitFor(ErrorLogger::logError(QStringLiteral("gone"), QStringLiteral("null")));
        QCoro::waitFor(ErrorLogger::clearLogs());
        QVERIFY(QCoro::waitFor(ErrorLogger::readLogs()).isEmpty());
        // Checked apart from the empty read, because an empty file left behind would read as empty
        // too.
        QVERIFY(!QFile::exists(journal()));
        QVERIFY(!QFile::exists(ErrorLogger::logFilePath()));
    }

    void clearWithoutFileSucceeds() {
        // init has just cleared the log, so this clear finds nothing to delete and must still end
        // without an error.
        QVERIFY(!QFile::exists(ErrorLogger::logFilePath()));
        QCoro::waitFor(ErrorLogger::clearLogs());
        QVERIFY(QCoro::waitFor(ErrorLogger::readLogs()).isEmpty());
    }

    void errorWithoutTraceGoesToFileAndSink() {
        auto& sink = PostgresService::instance();
        // The sink is one object for the whole process and may hold entries of other tests, so
        // only the growth by one is compared.
        const auto before = sink.queued().size();
        Log::error(QStringLiteral("x"));
        // The entry may reach the queue after Log::error has returned; QTRY_COMPARE keeps running
        // the event loop until it does or the wait times out.
        QTRY_COMPARE(sink.queued().size(), before + 1);
        QCOMPARE(sink.queued().last(), (PostgresService::Entry{QStringLiteral("x"), std::nullopt}));
        const auto records = QCoro::waitFor(ErrorLogger::readLogs());
        // A missing trace is stored as the text "null" in the file, whereas the sink's entry has
        // no value there.
        QCOMPARE(records.last().toObject()[u"trace"].toString(), QStringLiteral("null"));
    }

    void unwritableFileStillReachesSink() {
        // A folder where the file should be makes every write fail.
        QVERIFY(QDir().mkpath(ErrorLogger::logFilePath()));
        auto& sink = PostgresService::instance();
        const auto before = sink.queued().size();
        Log::error(QStringLiteral("disk full"), QStringLiteral("#0 here"));
        QTRY_COMPARE(sink.queued().size(), before + 1);
        QCOMPARE(sink.queued().last().stack, std::optional<QString>(QStringLiteral("#0 here")));
        // Frees the path again, so later tests can have a plain file there.
        QVERIFY(QDir().rmdir(ErrorLogger::logFilePath()));
    }

    void secretsNeverReachConsoleFileOrSink() {
        const QString fundingKey =
            QStringLiteral("4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318");
        // Must come before the first log call, since the redactor can only replace values it has
        // been given.
        SecretRedactor::instance().add(fundingKey);

        // Capture standard output while logging.
        QTemporaryFile console;
        QVERIFY(console.open());
        // Text still buffered from before must go out to the real output first, or it would land
        // in the capture file.
        std::fflush(stdout);
        // Keeps the real output open under a second descriptor, so it can be put back after the
        // capture.
        const int saved = ::dup(::fileno(stdout));
        ::dup2(console.handle(), ::fileno(stdout));
        // The trace has the key in upper case: redaction must find it whatever its case.
        Log::error(u"Wallet failed with key " + fundingKey,
                   u"#0 sign(" + fundingKey.toUpper() + u")");
        Log::info(u"key " + fundingKey);
        auto& sink = PostgresService::instance();
        // Waits while the output is still redirected, so that lines printed late are captured too.
        // The check for an empty queue comes first because last() needs an entry.
        QTRY_VERIFY(!sink.queued().isEmpty() &&
                    sink.queued().last().message.startsWith(u"Wallet failed"));
        // The buffer must be emptied into the capture file before the real output is put back.
        std::fflush(stdout);
        ::dup2(saved, ::fileno(stdout));
        ::close(saved);

        // The redirected output shares this file's position, which now stands after the last byte
        // written.
        console.seek(0);
        const QByteArray printed = console.readAll();
        // Shows that the message was captured at all; the search for the key below would also pass
        // on empty output.
        QVERIFY(printed.contains("Wallet failed with key [secret]"));
        QVERIFY(!printed.toLower().contains(fundingKey.toUtf8()));
        QVERIFY(allLogBytes().contains("Wallet failed with key [secret]"));
        QVERIFY(!allLogBytes().toLower().contains(fundingKey.toUtf8()));
        // The remote sink's backlog on disk.
        const auto spooled = [] {
            // Gives empty bytes while the spool cannot be opened, so the check below can go on
            // polling until the backlog is on disk.
            QFile spool(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                        QStringLiteral("/remote_log_spool.bin"));
            return spool.open(QIODevice::ReadOnly) ? spool.readAll() : QByteArray();
        };
        QTRY_VERIFY(spooled().contains("Wallet failed with key [secret]"));
        QVERIFY(!spooled().toLower().contains(fundingKey.toUtf8()));
        for (const auto& entry : sink.queued()) {
            QVERIFY(!entry.message.contains(fundingKey, Qt::CaseInsensitive));
            QVERIFY(!entry.stack.value_or(QString()).contains(fundingKey, Qt::CaseInsensitive));
        }
    }

    // --headless shows its events and one line per error; --doctor only its report; the
    // window's client (and --verbose) everything.
    void consoleDetailDecidesWhatIsPrinted_data() {
        QTest::addColumn<ConsoleDetail>("detail");
        QTest::addColumn<QByteArray>("printed");
        // The event is printed as it is. The error is cut to its first line after "Error: ", with
        // the token replaced; its second line, its trace, the diagnostic line and the info entry
        // are left out.
        QTest::newRow("events only") << ConsoleDetail::eventsOnly
                                     << QByteArray("Node on\nError: Upload failed for [secret]\n");
        QTest::newRow("report only") << ConsoleDetail::reportOnly << QByteArray();
    }

    void consoleDetailDecidesWhatIsPrinted() {
        QFETCH(ConsoleDetail, detail);
        QFETCH(QByteArray, printed);
        SecretRedactor::instance().add(QStringLiteral("TokenPp42Distinct"));
        // Runs the same five calls at the given detail and returns what reached standard output.
        const auto capture = [](ConsoleDetail shown) {
            QTemporaryFile console;
            if (!console.open()) {
                // Not empty on purpose: the report-only row expects no output and would otherwise
                // pass without a capture.
                return QByteArray("no file");
            }
            std::fflush(stdout);
            const int saved = ::dup(::fileno(stdout));
            ::dup2(console.handle(), ::fileno(stdout));
            ConsolePrinter::setDetail(shown);
            ConsolePrinter::printEvent(QStringLiteral("Node on"));
            ConsolePrinter::printLine(QStringLiteral("✅ Connected to PostgreSQL"));
            Log::info(QStringLiteral("REQUEST: GET http://127.0.0.1/getUserData"));
            Log::error(QStringLiteral("Upload failed for TokenPp42Distinct\nsecond line"),
                       QStringLiteral("#0 upload()"));
            // The setting outlives this call, so it is put back for whatever prints next.
            ConsolePrinter::setDetail(ConsoleDetail::everything);
            std::fflush(stdout);
            ::dup2(saved, ::fileno(stdout));
            ::close(saved);
            console.seek(0);
            return console.readAll();
        };
        // Compared whole, so one extra line fails. At full detail only parts are checked, as boxed
        // entries surround them.
        QCOMPARE(capture(detail), printed);
        // Everything: the diagnostic line and the boxed entries with the trace too.
        const QByteArray everything = capture(ConsoleDetail::everything);
        QVERIFY(everything.contains("✅ Connected to PostgreSQL\n"));
        QVERIFY(everything.contains("#0 upload()"));
        // Full detail shows more lines, but the redaction applies there as well.
        QVERIFY(!everything.contains("TokenPp42Distinct"));
    }
};

// Starts the tests with a QCoreApplication and no window system; waitFor and the QTRY checks need
// its event loop.
QTEST_GUILESS_MAIN(ErrorLogTest)
#include "error_log_test.moc"
