// The pieces the doctor reads and writes by itself: the zip it writes (read back with
// unzip), the patterns its redaction blanks, and the X session in a cookie database.
#include "core/logger/console_history.h"
#include "core/logger/console_printer.h"
#include "core/logger/secret_redactor.h"
#include "feature/doctor/x_session_cookie.h"
#include "feature/doctor/zip_writer.h"

#include "cookie_fixture.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace norvane;

Q_DECLARE_METATYPE(XSessionCookie::State)

class DiagnosticsFilesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void zipReadsBackWithUnzip() {
        QCOMPARE(ZipWriter::crc32("123456789"), 0xCBF43926u);
        ZipWriter zip(QDateTime(QDate(2026, 12, 15), QTime(10, 30, 42)));
        const QByteArray report("PASS clock: offset +0.1 s\n");
        QByteArray binary;
        for (int i = 0; i < 70000; ++i) {
            binary.append(static_cast<char>(i * 7));
        }
        QVERIFY(zip.add(u"report.txt"_qs, report));
        QVERIFY(zip.add(u"folder/données.bin"_qs, binary));
        QVERIFY(zip.add(u"empty.txt"_qs, {}));
        QVERIFY(!zip.add(u"../escape.txt"_qs, report));
        QVERIFY(!zip.add(u"/etc/passwd"_qs, report));
        QVERIFY(!zip.add(QString(), report));

        QTemporaryDir folder;
        QFile file(folder.filePath(u"bundle.zip"_qs));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(zip.finish());
        file.close();

        QProcess test;
        test.start(u"unzip"_qs, {u"-tq"_qs, file.fileName()});
        QVERIFY(test.waitForFinished(30'000));
        QVERIFY2(test.exitCode() == 0, test.readAllStandardOutput().constData());
        const auto extract = [&file](const QString& name) {
            QProcess unzip;
            unzip.start(u"unzip"_qs, {u"-p"_qs, file.fileName(), name});
            unzip.waitForFinished(30'000);
            return unzip.readAllStandardOutput();
        };
        QCOMPARE(extract(u"report.txt"_qs), report);
        QCOMPARE(extract(u"folder/données.bin"_qs), binary);
        QCOMPARE(extract(u"empty.txt"_qs), QByteArray());
    }

    void secretFieldsAreBlankedByPattern_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("redacted");
        QTest::newRow("form") << u"oauth_token=abc123&oauth_token_secret=def456&x=1"_qs
                              << u"oauth_token=[secret]&oauth_token_secret=[secret]&x=1"_qs;
        QTest::newRow("JSON")
            << u"{\"authToken\":\"tok-1\",\"authTokenSecret\": \"sec-2\"}"_qs
            << u"{\"authToken\":\"[secret]\",\"authTokenSecret\": \"[secret]\"}"_qs;
        QTest::newRow("connection string")
            << u"host=db password=hunter2 user=x"_qs << u"host=db password=[secret] user=x"_qs;
        QTest::newRow("setting line")
            << u"NORVANE_POSTGRES_PASSWORD=pw-1"_qs << u"NORVANE_POSTGRES_PASSWORD=[secret]"_qs;
        QTest::newRow("object value kept whole")
            << u"{\"delegation\":{\"a\":1}}"_qs << u"{\"delegation\":{\"a\":1}}"_qs;
        QTest::newRow("header form") << u"privKey: 0xabcdef"_qs << u"privKey: [secret]"_qs;
        QTest::newRow("ordinary text stays")
            << u"the delegation expired; signature checks passed"_qs
            << u"the delegation expired; signature checks passed"_qs;
        QTest::newRow("hashes stay") << u"recordTx 0xab12cd34"_qs << u"recordTx 0xab12cd34"_qs;
        QTest::newRow("quoted value whole")
            << u"NORVANE_POSTGRES_PASSWORD=\"w\\d %\u20AC&=x\" host=db"_qs
            << u"NORVANE_POSTGRES_PASSWORD=\"[secret]\" host=db"_qs;
        QTest::newRow("escaped quote inside") << u"{\"password\":\"a\\\"b c\",\"user\":\"u\"}"_qs
                                              << u"{\"password\":\"[secret]\",\"user\":\"u\"}"_qs;
        QTest::newRow("single quotes")
            << u"password='p q' dbname=x"_qs << u"password='[secret]' dbname=x"_qs;
        QTest::newRow("JSON inside JSON")
            << u"{\"m\":\"{\\\"password\\\":\\\"a \\\\\\\"b\\\"} after\"}"_qs
            << u"{\"m\":\"{\\\"password\\\":\\\"[secret]\\\"} after\"}"_qs;
        QTest::newRow("never closed")
            << u"password=\"open to the end\nnext line"_qs << u"password=\"[secret]\nnext line"_qs;
    }

    // A secret is blanked in each form it is written in; a short one only as a word.
    void secretsAreBlankedInEveryForm_data() {
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("redacted");
        const QString quoted = u"p\"w\\d %\u20AC&=x"_qs;
        QTest::newRow("raw") << quoted << u"pw "_qs + quoted + u" end"_qs << u"pw [secret] end"_qs;
        QTest::newRow("JSON-escaped")
            << quoted << u"{\"m\":\"p\\\"w\\\\d %\u20AC&=x\"}"_qs << u"{\"m\":\"[secret]\"}"_qs;
        QTest::newRow("JSON with \\u escapes")
            << quoted << u"\"p\\\"w\\\\d %\\u20AC&=x\""_qs << u"\"[secret]\""_qs;
        QTest::newRow("percent-encoded")
            << quoted << u"?a=p%22w%5Cd%20%25%E2%82%AC%26%3Dx&b=1"_qs << u"?a=[secret]&b=1"_qs;
        QTest::newRow("plus-encoded")
            << quoted << u"?a=p%22w%5Cd+%25%E2%82%AC%26%3Dx&b=1"_qs << u"?a=[secret]&b=1"_qs;
        QTest::newRow("base64") << quoted << u"Basic cCJ3XGQgJeKCrCY9eA==, next"_qs
                                << u"Basic [secret], next"_qs;
        QTest::newRow("hex, upper case")
            << quoted << u"bytes 7022775C642025E282AC263D78"_qs << u"bytes [secret]"_qs;
        QTest::newRow("two characters, as a word")
            << u"ab"_qs << u"failed for user \"ab\" (a table of abstracts; ab)"_qs
            << u"failed for user \"[secret]\" (a table of abstracts; [secret])"_qs;
        QTest::newRow("one character") << u"\u00e9"_qs << u"user=\u00e9 caf\u00e9 %C3%A9"_qs
                                       << u"user=[secret] caf\u00e9 [secret]"_qs;
    }

    void secretsAreBlankedInEveryForm() {
        QFETCH(QString, secret);
        QFETCH(QString, text);
        QFETCH(QString, redacted);
        SecretRedactor redactor;
        redactor.add(secret);
        QCOMPARE(redactor.redact(text), redacted);
    }

    void secretFieldsAreBlankedByPattern() {
        QFETCH(QString, text);
        QFETCH(QString, redacted);
        QCOMPARE(SecretRedactor::redactPatterns(text), redacted);
    }

    // The bundle's console lines: what was printed, newest last, at most the last 2,000.
    void theConsoleKeepsItsLastLines() {
        ConsolePrinter::printToStandardError(true);
        ConsolePrinter::print(LogLevel::info, u"first entry"_qs);
        QVERIFY(ConsoleHistory::lines().join(u'\n').contains(u"first entry"));
        QStringList many;
        for (int i = 0; i < 2500; ++i) {
            many.append(u"line %1"_qs.arg(i));
        }
        ConsoleHistory::append(many.join(u'\n'));
        const QStringList kept = ConsoleHistory::lines();
        QCOMPARE(kept.size(), 2000);
        QCOMPARE(kept.constFirst(), u"line 500"_qs);
        QCOMPARE(kept.constLast(), u"line 2499"_qs);
    }

    void xSessionInTheCookieDatabase_data() {
        QTest::addColumn<QString>("cookieHost");
        QTest::addColumn<QString>("cookieName");
        QTest::addColumn<int>("expiresInDays"); // 0: a session cookie
        QTest::addColumn<QString>("apiHost");
        QTest::addColumn<XSessionCookie::State>("state");
        using S = XSessionCookie::State;
        QTest::newRow("site-wide cookie")
            << u".x.com"_qs << u"auth_token"_qs << 30 << u"api.x.com"_qs << S::present;
        QTest::newRow("local address")
            << u"127.0.0.1"_qs << u"auth_token"_qs << 30 << u"127.0.0.1"_qs << S::present;
        QTest::newRow("session cookie")
            << u"x.com"_qs << u"auth_token"_qs << 0 << u"api.x.com"_qs << S::present;
        QTest::newRow("expired") << u".x.com"_qs << u"auth_token"_qs << -1 << u"api.x.com"_qs
                                 << S::expired;
        QTest::newRow("another site")
            << u".notx.com"_qs << u"auth_token"_qs << 30 << u"api.x.com"_qs << S::absent;
        QTest::newRow("another cookie")
            << u".x.com"_qs << u"guest_id"_qs << 30 << u"api.x.com"_qs << S::absent;
    }

    void xSessionInTheCookieDatabase() {
        QFETCH(QString, cookieHost);
        QFETCH(QString, cookieName);
        QFETCH(int, expiresInDays);
        QFETCH(QString, apiHost);
        QFETCH(XSessionCookie::State, state);
        QTemporaryDir folder;
        const QString path = folder.filePath(u"Cookies"_qs);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QVERIFY(test::writeCookieDatabase(path, cookieHost, cookieName,
                                          expiresInDays == 0 ? QDateTime()
                                                             : now.addDays(expiresInDays)));
        QVERIFY(findXSessionCookie(path, apiHost, now).state == state);
    }

    void aMissingOrForeignDatabase() {
        QTemporaryDir folder;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QVERIFY(findXSessionCookie(folder.filePath(u"Cookies"_qs), u"x.com"_qs, now).state ==
                XSessionCookie::State::absent);
        QFile garbage(folder.filePath(u"Cookies"_qs));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write("not a database at all, just text that is long enough to matter");
        garbage.close();
        const XSessionCookie found = findXSessionCookie(garbage.fileName(), u"x.com"_qs, now);
        QVERIFY(found.state == XSessionCookie::State::unreadable);
        QVERIFY(!found.problem.isEmpty());
    }
};

QTEST_GUILESS_MAIN(DiagnosticsFilesTest)
#include "diagnostics_files_test.moc"
