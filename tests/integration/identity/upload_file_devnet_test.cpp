// Result files in the devnet's storage canister: what uploadFile stores, read back
// with getFile and getFileContent, and how each failure ends with no file id.
#include "core/env/env.h"
#include "core/logger/error_logger.h"
#include "devnet_env.h"
#include "devnet_process.h"
#include "feature/app/services/internet_identity_service.h"
#include "ic/agent/actor.h"
#include "ic/agent/agent.h"
#include "ic/identity/ed25519_identity.h"
#include "temporary_home.h"

#include "core/async/task.h"
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace norvane;
using norvane::test::DevnetEnv;
using norvane::test::DevnetProcess;

namespace {

// Host and root key are read from appEnv() at the moment of the call, so the devnet's settings
// must be in force before an agent is made. A null identity gives an agent that calls anonymously,
// which the err reply case relies on.
std::shared_ptr<ic::Agent> agentFor(std::shared_ptr<const ic::Identity> identity) {
    ic::AgentOptions options;
    options.host = QUrl(appEnv().icApiScheme() + u"://" + appEnv().icApiHost());
    options.rootKey = QByteArray::fromHex(appEnv().icRootKey().toLatin1());
    options.identity = std::move(identity);
    return ic::Agent::create(std::move(options));
}

// A storage canister method with a file id; its reply, or null on failure.
QCoro::Task<ic::candid::Value> readBack(std::shared_ptr<ic::Agent> agent, QString method,
                                        qint64 fileId) {
    // A failed call is turned into a default value here, so the test stops at its own check on the
    // reply, with the reason in the warning, instead of an exception leaving waitFor.
    try {
        const ic::Actor storage = ic::Actor::withFieldsMethod(
            std::move(agent), ic::Principal::fromText(appEnv().storageCanisterId()));
        std::vector<ic::candid::Value> arguments;
        arguments.emplace_back(fileId);
        co_return co_await storage.call(method, std::move(arguments));
    } catch (const std::exception& e) {
        qWarning("%s failed: %s", qPrintable(method), e.what());
    }
    co_return ic::candid::Value();
}

// The log's reader queues behind pending background writes, so a record logged during the upload
// just finished is already in the result.
QJsonArray errorRecords() {
    return QCoro::waitFor(ErrorLogger::readLogs());
}

} // namespace

// All tests share one devnet, one service and one signed-in agent, while the error log is emptied
// before each test and each data row. The checks on the number of records depend on that: a record
// can only come from the upload of the current row.
class UploadFileDevnetTest : public QObject {
    Q_OBJECT

private:
    // Declared first and so destroyed last: _env is built from this process and must be gone
    // before it.
    DevnetProcess _devnet{{u"replica"_qs, u"faults"_qs}};
    std::unique_ptr<DevnetEnv> _env;
    QTemporaryDir _home;
    InternetIdentityService _service{nullptr}; // uploads need no store
    std::shared_ptr<ic::Agent> _agent;

    // Blocks until the upload coroutine ends. Failure is not thrown to the test but shows as an
    // empty file id.
    QString upload(std::shared_ptr<ic::Agent> agent, const QString& contentType,
                   const QString& text) {
        return QCoro::waitFor(_service.uploadFile(std::move(agent), contentType, text));
    }

private Q_SLOTS:
    // The order matters: the home folder is redirected before anything can write to it, _env needs
    // a started devnet, and agentFor reads the environment. A failed check here makes Qt Test skip
    // the test functions.
    void initTestCase() {
        norvane::test::useTemporaryHome(_home);
        const QString failure = _devnet.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        _env = std::make_unique<DevnetEnv>(_devnet);
        _agent = agentFor(std::make_shared<ic::Ed25519Identity>(ic::Ed25519Identity::generate()));
    }

    void cleanupTestCase() { QCoro::waitFor(ErrorLogger::readLogs()); }

    void init() { QCoro::waitFor(ErrorLogger::clearLogs()); }

    // The stored bytes are the text encoded once more as a JSON string, whatever the content type:
    // the two characters [] become four bytes, with the quotes included. Line breaks and quotes
    // are escaped, while non-ASCII characters stay as UTF-8.
    void storesTheTextAsOneJsonString_data() {
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("expectedContent");
        QTest::newRow("empty JSON array")
            << u"application/json"_qs << u"[]"_qs << QByteArray("\"[]\"");
        QTest::newRow("plain page with a line break")
            << u"plain/text"_qs << u"<p>a\nb</p>"_qs << QByteArray("\"<p>a\\nb</p>\"");
        QTest::newRow("records with quotes and non-ASCII")
            << u"application/json"_qs << u"[{\"t\":\"h\u00e9 \u2713\"}]"_qs
            << QByteArray("\"[{\\\"t\\\":\\\"h\xc3\xa9 \xe2\x9c\x93\\\"}]\"");
        QTest::newRow("nothing collected")
            << u"application/json"_qs << u"null"_qs << QByteArray("\"null\"");
    }

    void storesTheTextAsOneJsonString() {
        QFETCH(QString, contentType);
        QFETCH(QString, text);
        QFETCH(QByteArray, expectedContent);
        // The two clock readings bracket the upload, so the times in the file's name and metadata
        // can be checked without knowing them exactly.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const QString fileId = upload(_agent, contentType, text);
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        // An empty id from a failed upload does not parse as a number, so the test ends here
        // before anything is read back.
        bool isNumber = false;
        const qint64 id = fileId.toLongLong(&isNumber);
        QVERIFY2(isNumber, qPrintable(fileId));

        const ic::candid::Value content =
            QCoro::waitFor(readBack(_agent, u"getFileContent"_qs, id));
        // Also catches the null value of a failed readBack, before the variant is opened.
        QVERIFY(content.isRecord());
        QCOMPARE(content.variantCase(), u"ok"_qs);
        QCOMPARE(content.variantValue().toText().toUtf8(), expectedContent);

        const ic::candid::Value file = QCoro::waitFor(readBack(_agent, u"getFile"_qs, id));
        // The optional must hold a value before the record inside it is taken.
        QVERIFY(file.isOptional() && file.toOptional().hasValue());
        const ic::candid::Record& meta = file.toOptional().value().toRecord();
        // The size counts encoded bytes, not characters: the row with quotes and non-ASCII is 20
        // characters long once escaped and quoted, but 23 bytes, as é takes two and ✓ three.
        QCOMPARE(meta.at(u"size").toInt(), qint64(expectedContent.size()));
        QCOMPARE(meta.at(u"content_type").toText(), contentType);
        const QString name = meta.at(u"name").toText();
        QVERIFY2(name.endsWith(u".json"), qPrintable(name));
        // Drops the five characters of .json, whose presence was just checked, and leaves the
        // upload time in milliseconds: 1700000000000.json gives 1700000000000.
        const qint64 nameTime = name.chopped(5).toLongLong(&isNumber);
        QVERIFY2(isNumber && nameTime >= before && nameTime <= after, qPrintable(name));
        for (const auto field : {u"created_at", u"modified_at"}) {
            const qint64 at = meta.at(QStringView(field)).toInt();
            QVERIFY(at >= before && at <= after);
        }
        QVERIFY(errorRecords().isEmpty());
    }

    // Unlike the failures below, a missing agent gives an empty id without leaving a record in the
    // error log.
    void noAgentStoresNothing() {
        QCOMPARE(upload(nullptr, u"application/json"_qs, u"[]"_qs), QString());
        QVERIFY(errorRecords().isEmpty());
    }

    // The failure column chooses the setup and, for the forged replies, is also the name passed to
    // the devnet. Where no reason is given, the contains check passes for any message, and the
    // prefix and length checks decide.
    void failuresGiveNoFileId_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("expectedPrefix");
        QTest::addColumn<bool>("withTrace");
        QTest::addColumn<QString>("reason");
        // The storage canister answers "err" to the anonymous caller.
        QTest::newRow("err reply")
            << u"anonymous"_qs << u"Upload Failed: "_qs << false << QString();
        QTest::newRow("rejected call")
            << u"reject"_qs << u"uploadFile Error: "_qs << true << u"storage is full"_qs;
        // A forged certificate about the call: its file id is not taken.
        QTest::newRow("certificate signed by another key")
            << u"bad_signature"_qs << u"uploadFile Error: "_qs << true
            << u"the signature does not verify"_qs;
        QTest::newRow("reply of another type")
            << u"wrong_type"_qs << u"uploadFile Error: "_qs << true << QString();
    }

    void failuresGiveNoFileId() {
        QFETCH(QString, failure);
        QFETCH(QString, expectedPrefix);
        QFETCH(bool, withTrace);
        QFETCH(QString, reason);
        // A copy of the pointer, so the anonymous case swaps the agent for this row only and
        // _agent keeps its identity.
        auto agent = _agent;
        if (failure == u"anonymous") {
            agent = agentFor(nullptr);
        } else if (failure != u"reject") {
            // The row's failure text is sent unchanged as the forgery, so a new row that is
            // neither anonymous nor reject must name one the devnet knows.
            _devnet.fault(u"replica"_qs, QJsonObject{{u"mode"_qs, u"forge"_qs},
                                                     {u"forgery"_qs, failure},
                                                     {u"method"_qs, u"uploadFile"_qs},
                                                     {u"count"_qs, QJsonValue::Null}});
        } else {
            // The message is the same text as the row's reason, which proves that the canister's
            // words reach the error log.
            _devnet.fault(u"replica"_qs, QJsonObject{{u"mode"_qs, u"reject"_qs},
                                                     {u"code"_qs, 5},
                                                     {u"message"_qs, u"storage is full"_qs},
                                                     {u"errorCode"_qs, u"IC0503"_qs},
                                                     {u"method"_qs, u"uploadFile"_qs}});
        }
        QCOMPARE(upload(agent, u"application/json"_qs, u"[]"_qs), QString());
        const QJsonArray records = errorRecords();
        QCOMPARE(records.size(), 1);
        const QJsonObject record = records[0].toObject();
        const QString message = record.value(u"message").toString();
        // The length check demands some detail after the prefix: a bare "Upload Failed: " would
        // not pass.
        QVERIFY2(message.startsWith(expectedPrefix) && message.size() > expectedPrefix.size(),
                 qPrintable(message));
        QVERIFY2(message.contains(reason), qPrintable(message));
        // The devnet is shared, so the fault is lifted before the next row runs.
        _devnet.fault(u"replica"_qs, QJsonObject{{u"mode"_qs, u"clear"_qs}});
        // The error log writes "null" for an error logged without a trace.
        const QString trace = record.value(u"trace").toString();
        // Compares two booleans, so a trace that appears where none is expected fails as well as a
        // missing one.
        QCOMPARE(!trace.isEmpty() && trace != u"null", withTrace);
    }
};

// The tests need an event loop for the coroutines but no windows. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(UploadFileDevnetTest)
#include "upload_file_devnet_test.moc"
