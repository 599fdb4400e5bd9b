// `norvanenetwork --doctor [--bundle FILE]` as a user runs it, against a local network
// of its own: the exit status follows the checks, an existing file is never replaced,
// and a bundle made with every secret set to a value of its own holds none of them.
#include "core/storage/encrypted_file_store.h"
#include "core/storage/master_key_provider.h"
#include "feature/ledger/activity_ledger.h"

#include "cookie_fixture.h"
#include "devnet_process.h"

#include <QCoroTask>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace norvane;

namespace {

// A run that ended normally carries the program's own status. The default -1 stays when the
// program did not finish in time or could not be started, and run() sets -2 for a crash, so
// neither can be taken for the 0 or 1 the tests expect.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// The texts a secret may be written as: as it is, JSON-escaped (both ways), percent- and
// plus-encoded, base64 and hex.
QStringList writtenForms(const QString& secret) {
    // The base64 and hex forms are made from the UTF-8 bytes, not from the UTF-16 text. For "ab"
    // they are "YWI=" and "6162".
    const QByteArray bytes = secret.toUtf8();
    // Wrapping the secret in a one-element array lets Qt do the escaping. The compact text is
    // ["..."], so dropping two characters at each end, four in all, leaves the escaped secret
    // without its quotes.
    const QByteArray json = QJsonDocument(QJsonArray{secret}).toJson(QJsonDocument::Compact);
    QString asciiJson;
    for (const QChar c : QString::fromUtf8(json.sliced(2, json.size() - 4))) {
        asciiJson +=
            c.unicode() > 0x7e ? u"\\u%1"_qs.arg(c.unicode(), 4, 16, QLatin1Char('0')) : QString(c);
    }
    const QString percent = QString::fromLatin1(QUrl::toPercentEncoding(secret));
    // The plus form is made from a copy, because replace() changes the string it is called on. A
    // plus sign in the secret itself is already %2B by then, so it cannot be mixed up with an
    // encoded space.
    QStringList forms{secret,
                      QString::fromUtf8(json.sliced(2, json.size() - 4)),
                      asciiJson,
                      percent,
                      QString(percent).replace(u"%20"_qs, u"+"_qs),
                      QString::fromLatin1(bytes.toBase64()),
                      QString::fromLatin1(bytes.toHex())};
    // A secret of plain ASCII letters and digits reads the same in the first five forms. "ab" is
    // therefore left with three: itself, "YWI=" and "6162".
    forms.removeDuplicates();
    return forms;
}

// Where `form` of a secret shows in `text`: anywhere for a long secret, as a word of its
// own for one shorter than four characters.
bool shows(const QString& text, const QString& form, bool shortSecret) {
    // The caller decides by the length of the secret, not of the form, so "6162" is still searched
    // for as a word when the secret is "ab". Ignoring case covers hex and percent escapes written
    // with either case of letters.
    if (!shortSecret) {
        return text.contains(form, Qt::CaseInsensitive);
    }
    // Lookarounds are used instead of \b because a form may begin or end with a sign, as "%C5%8A"
    // and "YWI=" do, and \b would then ask for a letter next to it. "user ab" matches and
    // "abstracts" does not. The form is escaped since it may hold a backslash.
    const QRegularExpression word(u"(?<![\\p{L}\\p{N}_])"_qs + QRegularExpression::escape(form) +
                                      u"(?![\\p{L}\\p{N}_])"_qs,
                                  QRegularExpression::CaseInsensitiveOption);
    return word.match(text).hasMatch();
}

} // namespace

// The slots share one network and one temporary home, and Qt Test runs them in the order they are
// declared. initTestCase() starts the network and makes the data folder; the first test writes the
// X cookie and ends with it removed, so the later ones run signed out and cannot rely on every
// check passing. Each test plants files under _home, starts the real program through run() and
// judges it by its exit status, its output and the files it leaves.
class DoctorCommandTest : public QObject {
    Q_OBJECT

private:
    test::DevnetProcess _devnet{
        {u"replica"_qs, u"x"_qs, u"gateway"_qs, u"evm"_qs, u"postgres"_qs, u"faults"_qs}};
    QTemporaryDir _home;

    // Has to be the folder the client works out from XDG_DATA_HOME, which environment() sets to
    // "share" under _home. If the two part, the cookie, store and ledger planted here are not the
    // ones the client reads.
    QString dataFolder() const { return _home.filePath(u"share/norvanenetwork/norvanenetwork"_qs); }
    QString cookies() const { return dataFolder() + u"/webview2_userdata/Cookies"; }

    // Later inserts replace earlier ones, so the order sets the precedence: the system's variables
    // first, the network's client settings over them, and the paths into _home last. Moving the
    // last group up would let a setting from either source lead the client to the user's real
    // files.
    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QProcessEnvironment client = _devnet.clientEnvironment();
        for (const QString& name : client.keys()) {
            environment.insert(name, client.value(name));
        }
        environment.insert(u"HOME"_qs, _home.path());
        environment.insert(u"XDG_DATA_HOME"_qs, _home.filePath(u"share"_qs));
        environment.insert(u"XDG_CONFIG_HOME"_qs, _home.filePath(u"config"_qs));
        // Nothing in these tests creates this file, so the settings come from the environment
        // alone.
        environment.insert(u"NORVANE_SETTINGS_FILE"_qs, _home.filePath(u"no-secrets.env"_qs));
        // The same backend that theBundleHoldsNoSecret() seals its store with; the client could
        // not open that store with a key from elsewhere.
        environment.insert(u"NORVANE_STORE_KEY_BACKEND"_qs, u"file"_qs);
        return environment;
    }

    // Blocks until the program ends. QProcess keeps reading both output channels while it waits,
    // so a long report cannot fill a pipe and stall the program.
    Run run(const QStringList& arguments, const QProcessEnvironment& environment) const {
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(NORVANE_CLIENT_PROGRAM), arguments);
        Run result;
        if (!program.waitForFinished(90'000)) {
            program.kill();
            // Waits for the killed process to be gone before QProcess is destroyed. The result
            // returned next still has -1 and empty texts.
            program.waitForFinished();
            return result;
        }
        // QProcess gives a meaningful exit code only after a normal exit, so a crash gets a value
        // of its own.
        result.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -2;
        result.out = QString::fromUtf8(program.readAllStandardOutput());
        result.err = QString::fromUtf8(program.readAllStandardError());
        return result;
    }

private Q_SLOTS:
    // When a check fails in here, Qt Test skips the tests, so they can count on a running network
    // and an existing data folder. start() returns the reason it failed, or an empty text.
    void initTestCase() {
        QVERIFY(_home.isValid());
        const QString failure = _devnet.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // Creates the data folder on the way, which the cookie database, the store and the ledger
        // all need in place.
        QVERIFY(QDir().mkpath(dataFolder() + u"/webview2_userdata"));
    }

    void exitStatusFollowsTheChecks() {
        // The cookie has to belong to the host of the local X, since that is the site the client
        // is set up to talk to here.
        const QString xHost = QUrl(_devnet.url(u"x"_qs, u"X API and pages"_qs)).host();
        QVERIFY(test::writeCookieDatabase(cookies(), xHost, u"auth_token"_qs,
                                          QDateTime::currentDateTimeUtc().addDays(30)));
        const Run healthy = run({u"--doctor"_qs}, environment());
        QVERIFY2(healthy.exitCode == 0, qPrintable(healthy.out + healthy.err));
        // Trimming takes off the last line break, which would otherwise add an empty twelfth line
        // to the count.
        QStringList lines = healthy.out.trimmed().split(u'\n');
        // Ten checks with one line each, and the summary. A failed check would take a second line
        // for its advice.
        QVERIFY2(lines.size() == 11, qPrintable(healthy.out));
        // The summary closes the report.
        static const QRegularExpression summary(u"^\\d+ passed(; \\d+ warnings?: .+)?$"_qs);
        // takeLast() also removes the summary, so the loops below see only the lines of checks.
        // "10 passed" fits the pattern, and so does "9 passed; 1 warning: clock".
        QVERIFY2(summary.match(lines.takeLast()).hasMatch(), qPrintable(healthy.out));
        // Warnings are let through because they leave the exit status at 0.
        for (const QString& line : lines) {
            QVERIFY2(line.startsWith(u"PASS ") || line.startsWith(u"WARN "), qPrintable(line));
        }
        // The names are padded to one width, so the details start in one column.
        const QRegularExpression verdictAndName(u"^\\S+ [^:]+: +"_qs);
        // The match runs from the start of the line through the spaces after the first colon, so
        // its length is the column where the details begin. Colons inside the details do not
        // matter.
        const qsizetype column = verdictAndName.match(lines.constFirst()).capturedLength();
        // A line that does not match has a captured length of 0. Without this test, a report in
        // which no line matched would count as aligned.
        QVERIFY(column > 0);
        for (const QString& line : lines) {
            QVERIFY2(verdictAndName.match(line).capturedLength() == column,
                     qPrintable(healthy.out));
        }

        // The cookie is the only thing changed between the two runs, so the second must fail in
        // exactly one check. It is not put back afterwards.
        QVERIFY(QFile::remove(cookies()));
        const Run signedOut = run({u"--doctor"_qs}, environment());
        QCOMPARE(signedOut.exitCode, 1);
        QVERIFY2(signedOut.out.contains(u"FAIL X session"), qPrintable(signedOut.out));
        // The failure says what to do; the summary names it; no log entry or trace shows.
        const QStringList failedLines = signedOut.out.trimmed().split(u'\n');
        // QStringList::indexOf() needs the expression to match the whole line, hence the trailing
        // ".*". The bounds test below it protects at(failure + 1).
        const qsizetype failure = failedLines.indexOf(QRegularExpression(u"FAIL X session.*"_qs));
        QVERIFY(failure >= 0 && failure + 1 < failedLines.size());
        QVERIFY2(failedLines.at(failure + 1).trimmed().startsWith(u"What to do: "),
                 qPrintable(signedOut.out));
        QVERIFY2(failedLines.constLast().contains(u", 1 failed: X session"),
                 qPrintable(signedOut.out));
        for (const QString& output : {signedOut.out, signedOut.err}) {
            QVERIFY2(!output.contains(u'│') && !output.contains(u"ERROR"), qPrintable(output));
        }
    }

    void anExistingFileIsNotReplaced() {
        const QString path = _home.filePath(u"taken.zip"_qs);
        QFile taken(path);
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.write("mine");
        taken.close();
        const Run result = run({u"--doctor"_qs, u"--bundle"_qs, path}, environment());
        QCOMPARE(result.exitCode, 1);
        // A failed check also gives exit status 1, and the signed-out profile alone causes that.
        // Only this message shows that the run was turned down because of the file.
        QVERIFY2(result.err.contains(u"already exists"), qPrintable(result.err));
        QVERIFY(taken.open(QIODevice::ReadOnly));
        QCOMPARE(taken.readAll(), QByteArray("mine"));
    }

    void theBundleHoldsNoSecret() {
        // Secrets of every awkward shape: one and two characters, quotes, backslashes and
        // non-ASCII, 4 KiB.
        QString large;
        // Each piece has seven characters, so the loop stops after 586 pieces with 4102, and
        // left(4096) below cuts it to size. The pieces begin Lg00000, Lg07919, Lg15838; 7919 has
        // no factor in common with 100000, so no piece comes twice.
        for (int i = 0; large.size() < 4096; ++i) {
            large += u"Lg%1"_qs.arg(i * 7919 % 100000, 5, 10, QLatin1Char('0'));
        }
        const QMap<QString, QString> settings{
            {u"NORVANE_TWITTER_CONSUMER_KEY"_qs, u"\u014A"_qs},
            {u"NORVANE_TWITTER_CONSUMER_SECRET"_qs, large.left(4096)},
            {u"NORVANE_FUNDING_PK"_qs,
             u"0x5d1b7e3c9a2f4d6e8b0c1a3e5f7d9b2c4e6a8f0d2b4c6e8a0f2d4b6c8e0a2f4d"_qs},
            {u"NORVANE_POSTGRES_USER"_qs, u"ab"_qs},
            {u"NORVANE_POSTGRES_PASSWORD"_qs, u"Pw\"q\\d %\u20AC&=x+y/\u00e9"_qs},
        };
        const QString authToken = u"XAuthTokenHh31Distinct"_qs;
        const QString authTokenSecret = u"XTokenSecretGg27Distinct"_qs;
        const QString privateKey = u"StorePrivateKeyPp40Distinct"_qs;
        const QString delegationSignature = u"DelegationSignatureDd12Distinct"_qs;
        // This and the next value are in neither the settings nor the store. The client can know
        // them for secrets only by the text before them in the trace, "oauth_token_secret=" and
        // "password=".
        const QString patternOnly = u"PatternOnlyOo77Distinct"_qs;
        // Holds a backslash before each inner quote, so a search that stops at the first quote
        // would leave the end of the value standing. That is why "Only Qq19" is looked for on its
        // own below.
        const QString quotedPatternOnly = u"Quoted \\\"Pattern\\\" Only Qq19"_qs;

        // The client's store, sealed with its key file as this setup keeps it.
        {
            // The block ends the life of the store object before the client is started on the same
            // file.
            EncryptedFileStore store(dataFolder() + u"/secure_storage.bin",
                                     MasterKeyProvider(dataFolder() + u"/secure_storage.key",
                                                       MasterKeyProvider::Backend::file));
            const QJsonObject session{{u"authToken"_qs, authToken},
                                      {u"authTokenSecret"_qs, authTokenSecret},
                                      {u"screenName"_qs, u"node_owner"_qs}};
            const QJsonObject delegation{
                {u"delegations"_qs,
                 QJsonArray{QJsonObject{{u"signature"_qs, delegationSignature},
                                        {u"expiration"_qs, u"1800000000000000000"_qs}}}},
                {u"publicKey"_qs, u"302a300506032b6570032100aa"_qs}};
            // The session and the delegation are stored as JSON text within the store, so their
            // tokens are nested one level deeper than privKey. The principal is public and must
            // turn up in version.txt.
            auto write = store.replaceAll(
                {{u"privKey"_qs, privateKey},
                 {u"delegation"_qs,
                  QString::fromUtf8(QJsonDocument(delegation).toJson(QJsonDocument::Compact))},
                 {u"twitterSession"_qs,
                  QString::fromUtf8(QJsonDocument(session).toJson(QJsonDocument::Compact))},
                 {u"principalId"_qs, u"aaaaa-aa"_qs}});
            QCoro::waitFor(write);
        }
        // Three tasks in the ledger.
        {
            // Closed at the end of its block, before the client runs. insert() gives back an empty
            // text on success, and the keys job-1 to job-3 keep the rows apart.
            ActivityLedger ledger(dataFolder() + u"/activity.sqlite");
            for (int i = 1; i <= 3; ++i) {
                LedgerEntry entry;
                entry.key = u"job-%1"_qs.arg(i);
                entry.kind = u"TWITTER_POST"_qs;
                entry.address = u"https://x.com/ledger-row-%1"_qs.arg(i);
                entry.receivedAt = QDateTime::currentDateTimeUtc();
                auto insert = ledger.insert(entry);
                QCOMPARE(QCoro::waitFor(insert), QString());
            }
        }
        // An error log that (wrongly) quotes secrets.
        QVERIFY(QDir().mkpath(_home.filePath(u"Documents"_qs)));
        // Lies under HOME, which environment() points at _home, so the client collects this log
        // and not the user's own.
        QFile errorLog(_home.filePath(u"Documents/error_logs.json"_qs));
        QVERIFY(errorLog.open(QIODevice::WriteOnly));
        const QString quoting = u"upload failed for token "_qs + authToken + u" as "_qs +
                                settings.value(u"NORVANE_POSTGRES_PASSWORD"_qs);
        const QString pattern = u"oauth_token_secret="_qs + patternOnly + u" password=\""_qs +
                                quotedPatternOnly + u"\" kept"_qs;
        QJsonArray records{QJsonObject{{u"message"_qs, quoting},
                                       {u"timestamp"_qs, u"2026-12-15T10:00:00.000"_qs},
                                       {u"trace"_qs, pattern}},
                           QJsonObject{{u"message"_qs, u"the error log survives"_qs},
                                       {u"timestamp"_qs, u"2026-12-15T10:00:01.000"_qs},
                                       {u"trace"_qs, u"a table of abstracts"_qs}}};
        // Each setting in each of its forms, as a failing request might have logged it.
        for (const QString& secret : settings) {
            for (const QString& form : writtenForms(secret)) {
                const QString message = u"request ?q="_qs + form + u" failed"_qs;
                const QString trace = u"user "_qs + form;
                records.append(QJsonObject{{u"message"_qs, message},
                                           {u"timestamp"_qs, u"2026-12-15T10:00:02.000"_qs},
                                           {u"trace"_qs, trace}});
            }
        }
        errorLog.write(QJsonDocument(records).toJson(QJsonDocument::Compact));
        errorLog.close();
        // The newest errors are still in the journal beside the file.
        QFile journal(_home.filePath(u"Documents/.error_logs.journal"_qs));
        QVERIFY(journal.open(QIODevice::WriteOnly));
        // The journal holds one JSON object to a line. The line break is a separate literal
        // because a raw string would keep \n as two characters.
        journal.write(
            R"({"message":"the journal too","timestamp":"2026-12-15T10:00:02.000","trace":"null"})"
            "\n");
        journal.close();

        // The local variable hides the method of the same name, hence this->. The planted settings
        // go in last and replace the network's real credentials.
        QProcessEnvironment environment = this->environment();
        for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
            environment.insert(it.key(), it.value());
        }
        const QString bundle = _home.filePath(u"diagnostics.zip"_qs);
        const Run result = run({u"--doctor"_qs, u"--bundle"_qs, bundle}, environment);
        // With made-up credentials and no X cookie, failed checks are expected, and the bundle has
        // to be written all the same. Only a crash, a timeout or another status is wrong here.
        QVERIFY2(result.exitCode == 0 || result.exitCode == 1, qPrintable(result.err));
        QVERIFY2(QFile::exists(bundle), qPrintable(result.err));

        const QString unpacked = _home.filePath(u"unpacked"_qs);
        QProcess unzip;
        // Needs the unzip program on the PATH; without it the wait returns false and the test
        // fails.
        unzip.start(u"unzip"_qs, {u"-q"_qs, bundle, u"-d"_qs, unpacked});
        QVERIFY(unzip.waitForFinished(30'000));
        QCOMPARE(unzip.exitCode(), 0);

        QStringList secrets = settings.values();
        // The funding key is also searched for without its 0x, because a text holding only the
        // digits would not contain the full setting.
        secrets << settings.value(u"NORVANE_FUNDING_PK"_qs).mid(2) << authToken << authTokenSecret
                << privateKey << delegationSignature << patternOnly << u"Only Qq19"_qs;
        QMap<QString, QString> files;
        QDirIterator entries(unpacked, QDir::Files, QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            QFile file(entries.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Keyed by the path inside the bundle. QMap sorts its keys, so the list of names
            // compared further down has to be in alphabetical order.
            files.insert(QDir(unpacked).relativeFilePath(file.fileName()),
                         QString::fromUtf8(file.readAll()));
        }
        for (auto file = files.cbegin(); file != files.cend(); ++file) {
            for (const QString& secret : secrets) {
                for (const QString& form : writtenForms(secret)) {
                    // Every unpacked file is searched before the names are compared, so an
                    // unexpected file is searched too. The message shows at most 80 characters of
                    // the form, as one secret is 4 KiB long.
                    QVERIFY2(!shows(file.value(), form, secret.size() < 4),
                             qPrintable(file.key() + u" holds " + form.left(80)));
                }
            }
        }
        // The list is exact: a file added to the bundle has to be added here as well.
        QCOMPARE(files.keys(),
                 (QStringList{u"activity.csv"_qs, u"console.txt"_qs, u"error-log.json"_qs,
                              u"report.txt"_qs, u"version.txt"_qs}));
        // Short secrets go as words, not as every part of a word that matches.
        QVERIFY(files.value(u"error-log.json"_qs).contains(u"a table of abstracts"));
        // The closing quote of the password and the word after it must survive, so removal has to
        // end where the quoted value ends. The quote is escaped because the file is JSON.
        QVERIFY(files.value(u"error-log.json"_qs).contains(u"\\\" kept"));
        // For the user alone, and with the public principal.
        QCOMPARE(QFileInfo(bundle).permissions() &
                     ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QVERIFY2(files.value(u"version.txt"_qs).contains(u"\nPrincipal: aaaaa-aa\n"),
                 qPrintable(files.value(u"version.txt"_qs)));
        // libpq names the refused two-character user; the name goes, the words stay.
        QVERIFY2(files.value(u"report.txt"_qs).contains(u"failed for user \"[secret]\""),
                 qPrintable(files.value(u"report.txt"_qs)));
        QVERIFY(files.value(u"report.txt"_qs).contains(u"X API:"));
        QCOMPARE(files.value(u"report.txt"_qs).count(u'\n') >= 10, true);
        QVERIFY(files.value(u"version.txt"_qs).startsWith(u"norvanenetwork "));
        QVERIFY(files.value(u"version.txt"_qs).contains(u"OS: "));
        for (int i = 1; i <= 3; ++i) {
            QVERIFY(
                files.value(u"activity.csv"_qs).contains(u"https://x.com/ledger-row-%1"_qs.arg(i)));
        }
        QVERIFY(files.value(u"error-log.json"_qs).contains(u"the error log survives"));
        QVERIFY(files.value(u"error-log.json"_qs).contains(u"the journal too"));
    }
};

// Gives the test a QCoreApplication: an event loop for QCoro::waitFor() and QProcess, with no
// display needed.
QTEST_GUILESS_MAIN(DoctorCommandTest)
#include "doctor_command_test.moc"
