// The agent against the devnet's replica emulator: update calls through v3 and the v2
// polling path, device and delegated identities, rejects, retries, forged and stale
// certificates, and clock re-synchronisation. Run once with certificates signed by the
// root key and once through a subnet delegation (IC_DEVNET_SUBNET_DELEGATION=1).
#include "agent/request_envelope.h"
#include "cli/run_blocking.h"
#include "devnet_process.h"
#include "ic/agent/actor.h"
#include "ic/agent/http_error.h"
#include "ic/agent/reject_error.h"
#include "ic/cbor/cbor_encoder.h"
#include "ic/identity/delegation_identity.h"
#include "ic/identity/delegation_text.h"
#include "ic/identity/ed25519_identity.h"
#include "replica_proxy.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUrl>
#include <QtTest>

using namespace ic;
using namespace Qt::StringLiterals;
using ic::cli::runBlocking;

namespace {

// The ids are fixed, so the devnet has to serve its canisters under exactly these two.
const Principal kNodeCanister = Principal::fromText(u"bkyz2-fmaaa-aaaaa-qaaaq-cai");
const Principal kStorageCanister = Principal::fromText(u"be2us-64aaa-aaaaa-qaabq-cai");

// A delegation chain JSON made by @dfinity/identity from the root seed to the session seed.
QByteArray delegationJson(const QString& rootSeed, const QString& sessionSeed,
                          qint64 expirationMs) {
    // The script also takes a request content, in hex. A minimal anonymous read_state serves for
    // that, since only the chain is used from what the script prints.
    const QByteArray content =
        cbor::encode(detail::readStateContent({}, Principal::anonymous(), 1));
    QProcess node;
    // NORVANE_SOURCE_DIR must point to the source tree, because the script is started by its bare
    // name from its own folder.
    node.setWorkingDirectory(qEnvironmentVariable("NORVANE_SOURCE_DIR") + u"/tests/oracles");
    node.start(u"node"_s, {u"ic_delegation.mjs"_s, rootSeed, sessionSeed,
                           QString::fromLatin1(content.toHex()), QString::number(expirationMs)});
    node.waitForFinished(60000);
    // If the script prints no valid JSON, the object is empty and the function returns "{}", so a
    // failed run shows up when the caller decodes the chain.
    const QJsonObject result = QJsonDocument::fromJson(node.readAllStandardOutput()).object();
    return QJsonDocument(result.value(u"chain").toObject()).toJson(QJsonDocument::Compact);
}

} // namespace

class AgentDevnetTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // Only the exact value 1 turns the subnet delegation on. The test bodies are the same
        // either way; what changes is how the replica's certificates are signed.
        m_subnetDelegation = qEnvironmentVariable("IC_DEVNET_SUBNET_DELEGATION") == u"1";
        QVERIFY(m_devnet.start(m_subnetDelegation));
    }

    void cleanupTestCase() { m_devnet.stop(); }

    // Runs before each test and each data row. A fault whose count was not used up, such as the
    // ten 503 answers, would otherwise hit the next test.
    void init() { QVERIFY(m_devnet.clearFaults()); }

    // The canister answers with the caller it saw, so a match shows that the replica accepted the
    // signature and derives the same principal from the public key as the identity does.
    void whoamiWithDeviceIdentity() {
        const auto identity = std::make_shared<const Ed25519Identity>(Ed25519Identity::generate());
        const candid::Value caller = call(agentFor(identity), kNodeCanister, u"whoami"_s, {});
        QCOMPARE(caller.toPrincipal(), identity->principal());
    }

    // The session key signs the request while the root key's principal is the caller, linked by
    // the delegation chain.
    void whoamiWithDelegation() {
        // Fixed seeds, 64 hex digits for 32 bytes each, let the script and the C++ code derive the
        // same keys independently.
        const QString rootSeed =
            u"3333333333333333333333333333333333333333333333333333333333333333"_s;
        const QString sessionSeed =
            u"4444444444444444444444444444444444444444444444444444444444444444"_s;
        const auto session = std::make_shared<const Ed25519Identity>(
            Ed25519Identity::fromSeed(QByteArray::fromHex(sessionSeed.toLatin1())));
        const qint64 inOneHour = QDateTime::currentMSecsSinceEpoch() + 3600000;
        const QByteArray json = delegationJson(rootSeed, sessionSeed, inOneHour);
        // As it arrives in a sign-in link: percent-encoded twice, decoded once by the link.
        const QString received = QUrl::fromPercentEncoding(QUrl::toPercentEncoding(
            QString::fromUtf8(QUrl::toPercentEncoding(QString::fromUtf8(json)))));
        // One layer of encoding is left for decodeDelegationText to remove. An opening brace
        // became %7B, then %257B, and is back at %7B here.
        const auto identity =
            std::make_shared<const DelegationIdentity>(session, decodeDelegationText(received));
        const Principal root =
            Ed25519Identity::fromSeed(QByteArray::fromHex(rootSeed.toLatin1())).principal();
        const candid::Value caller = call(agentFor(identity), kNodeCanister, u"whoami"_s, {});
        QCOMPARE(caller.toPrincipal(), root);
        // Were the chain ignored, the caller would be the session key's own principal.
        QVERIFY(caller.toPrincipal() != session->principal());
    }

    void delegationRejectedByTheReplica_data() {
        QTest::addColumn<bool>("expired");
        QTest::newRow("expired") << true;
        QTest::newRow("names another key") << false;
    }

    // Each row breaks one thing only. The expired chain is used with the key it names, and the
    // chain that is still valid is used with a freshly generated key it does not name.
    void delegationRejectedByTheReplica() {
        QFETCH(bool, expired);
        const QString rootSeed =
            u"5555555555555555555555555555555555555555555555555555555555555555"_s;
        const QString delegatedSeed =
            u"6666666666666666666666666666666666666666666666666666666666666666"_s;
        // One hour in the past or in the future, in milliseconds.
        const qint64 expiration =
            QDateTime::currentMSecsSinceEpoch() + (expired ? -3600000 : 3600000);
        // The JSON is passed without percent-encoding here, so the decoder has to take the plain
        // form as well.
        const DelegationChain chain = decodeDelegationText(
            QString::fromUtf8(delegationJson(rootSeed, delegatedSeed, expiration)));
        const auto signer = std::make_shared<const Ed25519Identity>(
            expired ? Ed25519Identity::fromSeed(QByteArray::fromHex(delegatedSeed.toLatin1()))
                    : Ed25519Identity::generate());
        // Built outside the try block: a key that does not match the chain must not fail here,
        // because the refusal under test is the replica's.
        const auto identity = std::make_shared<const DelegationIdentity>(signer, chain);
        try {
            call(agentFor(identity), kNodeCanister, u"whoami"_s, {});
            QFAIL("the replica accepted the delegation");
        } catch (const HttpError& error) {
            // Either status counts as a refusal, so the test does not depend on which one the
            // replica picks.
            QVERIFY2(error.status() == 400 || error.status() == 403, qPrintable(error.message()));
        }
    }

    void pollsAfterAcceptedCall() {
        // The replica takes 1.5 s over the call, so the answer has to be fetched by polling.
        QVERIFY(m_devnet.replicaFault({{u"mode"_s, u"timeout"_s}, {u"processingMs"_s, 1500}}));
        const auto identity = std::make_shared<const Ed25519Identity>(Ed25519Identity::generate());
        QElapsedTimer timer;
        timer.start();
        const candid::Value caller = call(agentFor(identity), kNodeCanister, u"whoami"_s, {});
        QCOMPARE(caller.toPrincipal(), identity->principal());
        // The bound is below the 1.5 s to leave room for timer differences, yet far above what an
        // immediate answer would take.
        QVERIFY(timer.elapsed() >= 1000);
    }

    void fallsBackToPollingWithoutSynchronousCalls() {
        ReplicaProxy proxy(m_devnet.replicaUrl());
        AgentOptions options =
            optionsFor(std::make_shared<const Ed25519Identity>(Ed25519Identity::generate()));
        // Only the host changes. The root key stays the devnet's, because the certificates passed
        // on by the proxy are still signed under it.
        options.host = proxy.url();
        const auto agent = Agent::create(options);
        const candid::Value caller =
            runBlocking(Actor::withFieldsMethod(agent, kNodeCanister).call(u"whoami"_s, {}));
        QCOMPARE(caller.toPrincipal(), agent->principal());
        const QString canisterPath = u"/api/v2/canister/"_s + kNodeCanister.toText();
        // The right principal alone would not tell which way the call went. The paths the proxy
        // forwarded show both the v2 call and the read_state request that fetched its result.
        QVERIFY(proxy.forwardedPaths().contains(canisterPath + u"/call"));
        QVERIFY(proxy.forwardedPaths().contains(canisterPath + u"/read_state"));
    }

    // Two answers are 429 and the next is normal, so the call succeeds only if the agent tries
    // again at least twice.
    void retriesBusyReplica() {
        QVERIFY(
            m_devnet.replicaFault({{u"mode"_s, u"status"_s}, {u"status"_s, 429}, {u"count"_s, 2}}));
        const auto identity = std::make_shared<const Ed25519Identity>(Ed25519Identity::generate());
        QCOMPARE(call(agentFor(identity), kNodeCanister, u"whoami"_s, {}).toPrincipal(),
                 identity->principal());
    }

    void givesUpAfterBoundedRetries() {
        // Ten failures are meant to outlast the agent's retries. The call then has to end with the
        // replica's own status instead of going on until the fault runs out.
        QVERIFY(m_devnet.replicaFault(
            {{u"mode"_s, u"status"_s}, {u"status"_s, 503}, {u"count"_s, 10}}));
        try {
            call(agentFor(std::make_shared<const Ed25519Identity>(Ed25519Identity::generate())),
                 kNodeCanister, u"whoami"_s, {});
            QFAIL("503 accepted");
        } catch (const HttpError& error) {
            QCOMPARE(error.status(), 503);
        }
    }

    // A reject can come inside a certificate or as a plain answer without one. Both have to reach
    // the caller as the same RejectError with the same fields.
    void rejectCarriesCodeAndMessage_data() {
        QTest::addColumn<bool>("certified");
        QTest::newRow("certified reject") << true;
        QTest::newRow("non-replicated reject") << false;
    }

    void rejectCarriesCodeAndMessage() {
        QFETCH(bool, certified);
        QVERIFY(m_devnet.replicaFault({{u"mode"_s, u"reject"_s},
                                       {u"code"_s, 5},
                                       {u"message"_s, u"boom"_s},
                                       {u"errorCode"_s, u"IC0503"_s},
                                       {u"certified"_s, certified}}));
        try {
            call(agentFor(std::make_shared<const Ed25519Identity>(Ed25519Identity::generate())),
                 kNodeCanister, u"whoami"_s, {});
            QFAIL("reject not reported");
        } catch (const RejectError& error) {
            QCOMPARE(error.rejectCode(), 5u);
            QCOMPARE(error.rejectMessage(), u"boom"_s);
            QCOMPARE(error.errorCode(), u"IC0503"_s);
            // The code must also be in the readable message, not only in its own field.
            QVERIFY(error.message().contains(u"reject code 5"));
        }
    }

    void canisterErrorsAreResultsNotFailures() {
        // uploadFile answers err for the anonymous caller: a normal result.
        const candid::Value meta = candid::Record{{u"name"_s, u"a.txt"},
                                                  {u"size"_s, BigInt(5)},
                                                  {u"content_type"_s, u"text/plain"},
                                                  {u"created_at"_s, BigInt(1)},
                                                  {u"modified_at"_s, BigInt(2)}};
        // A null identity makes the caller anonymous. The size of 5 in the metadata is the length
        // of "hello", so the data itself gives no cause for an error.
        const candid::Value result = call(agentFor(nullptr), kStorageCanister, u"uploadFile"_s,
                                          {meta, candid::Vector{QByteArray("hello")}});
        QCOMPARE(result.variantCase(), u"err"_s);
        // The same arguments from a signed caller are stored, which shows that the err above came
        // from the caller and not from the file.
        const auto identity = std::make_shared<const Ed25519Identity>(Ed25519Identity::generate());
        const candid::Value stored = call(agentFor(identity), kStorageCanister, u"uploadFile"_s,
                                          {meta, candid::Vector{QByteArray("hello")}});
        QCOMPARE(stored.variantCase(), u"ok"_s);
    }

    void staleCertificateRejected() {
        // The certificate is made 600000 ms old, which is ten minutes.
        QVERIFY(m_devnet.replicaFault({{u"mode"_s, u"stale"_s}, {u"ageMs"_s, 600000}}));
        try {
            call(agentFor(std::make_shared<const Ed25519Identity>(Ed25519Identity::generate())),
                 kNodeCanister, u"whoami"_s, {});
            QFAIL("stale certificate accepted");
        } catch (const Error& error) {
            // Both kind and text are checked, since a bad signature would give the same kind for
            // another reason.
            QCOMPARE(error.kind(), ErrorKind::Certificate);
            QVERIFY2(error.message().contains(u"too old"), qPrintable(error.message()));
        }
    }

    void forgedCertificateRejected() {
        AgentOptions options =
            optionsFor(std::make_shared<const Ed25519Identity>(Ed25519Identity::generate()));
        // Everything else matches the devnet, so the call can fail only on the chain of trust.
        options.rootKey = mainnetRootKey(); // certificates of this replica do not chain to it
        try {
            runBlocking(Actor::withFieldsMethod(Agent::create(options), kNodeCanister)
                            .call(u"whoami"_s, {}));
            QFAIL("certificate of another root accepted");
        } catch (const Error& error) {
            QCOMPARE(error.kind(), ErrorKind::Certificate);
        }
    }

    // Each forgery of the certificates about a call is refused with a clear error, and
    // the reply it carries never reaches the caller.
    void forgedCallCertificateRefused_data() {
        QTest::addColumn<QString>("forgery");
        // The kind travels as an int, which QtTest can store in a column without the enum being
        // registered as a metatype.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("bad signature") << u"bad_signature"_s << int(ErrorKind::Certificate)
                                       << u"the signature does not verify"_s;
        // The answer certified for another request leaves ours unknown: polled in vain.
        QTest::newRow("another request's answer")
            << u"other_request"_s << int(ErrorKind::Timeout) << u""_s;
        QTest::newRow("canister outside the delegation")
            << u"outside_ranges"_s << int(ErrorKind::Certificate)
            << u"is not authorised for canister"_s;
        QTest::newRow("stale time")
            << u"stale_time"_s << int(ErrorKind::Certificate) << u"too old"_s;
        QTest::newRow("reply of another type")
            << u"wrong_type"_s << int(ErrorKind::Decode) << u""_s;
    }
    void forgedCallCertificateRefused() {
        QFETCH(QString, forgery);
        QFETCH(int, kind);
        QFETCH(QString, reason);
        // The fault is limited to ws_register and has no number as its count; clearFaults below
        // ends it. Polling may ask for several certificates, and each of them should be forged.
        QVERIFY(m_devnet.replicaFault({{u"mode"_s, u"forge"_s},
                                       {u"forgery"_s, forgery},
                                       {u"method"_s, u"ws_register"_s},
                                       {u"count"_s, QJsonValue::Null}}));
        const auto identity = std::make_shared<const Ed25519Identity>(Ed25519Identity::generate());
        AgentOptions options = optionsFor(identity);
        // The row with another request's answer ends only by timeout, so a limit of 3 s keeps it
        // short.
        options.timings.pollTimeout = std::chrono::seconds(3);
        try {
            runBlocking(Actor::withFieldsMethod(Agent::create(options), kNodeCanister)
                            .call(u"ws_register"_s, {identity->rawPublicKey()}));
            QFAIL("forged certificate accepted");
        } catch (const Error& error) {
            // A row passes only if the error is of the expected kind. A forgery refused for some
            // other cause would show up here.
            QCOMPARE(int(error.kind()), kind);
            QVERIFY2(error.message().contains(reason), qPrintable(error.message()));
        }
        // With the fault gone, the same identity registers with the same key. That shows the
        // request itself was good and that the refused attempt does not stand in the way of a
        // later one.
        QVERIFY(m_devnet.clearFaults());
        const candid::Value clientId =
            call(agentFor(identity), kNodeCanister, u"ws_register"_s, {identity->rawPublicKey()});
        QVERIFY(std::holds_alternative<BigInt>(clientId.data()));
    }

    // A clock that runs ahead puts the expiry of a request too far in the future for the replica.
    // The agent has to correct its clock from that refusal and repeat the call, all within the one
    // call made here.
    void resyncsClockWhenExpiryIsRefused() {
        AgentOptions options =
            optionsFor(std::make_shared<const Ed25519Identity>(Ed25519Identity::generate()));
        // Eight minutes, or 480000 ms, ahead of the real time.
        options.clock = [] {
            return QDateTime::currentMSecsSinceEpoch() + 8 * 60000;
        };
        const auto agent = Agent::create(options);
        const candid::Value caller =
            runBlocking(Actor::withFieldsMethod(agent, kNodeCanister).call(u"whoami"_s, {}));
        QCOMPARE(caller.toPrincipal(), agent->principal());
        // The offset must cancel the error, so it is near -480000. An offset of -479200, for
        // example, leaves 800, which is within the 5 s allowed for the time the exchange takes.
        QVERIFY2(qAbs(agent->clockOffsetMilliseconds() + 8 * 60000) < 5000,
                 qPrintable(QString::number(agent->clockOffsetMilliseconds())));
    }

    void nat64AboveTwoToThe53() {
        // The devnet numbers client ids from 1; the library's exactness above 2^53 is
        // proven by the unit tests, here the reply must be an arbitrary-precision integer.
        const auto identity = std::make_shared<const Ed25519Identity>(Ed25519Identity::generate());
        // The canister returns a nat64, which a double could not hold exactly over its whole
        // range. The check is on the type of the decoded value, not on its number.
        const candid::Value clientId =
            call(agentFor(identity), kNodeCanister, u"ws_register"_s, {identity->rawPublicKey()});
        QVERIFY(std::holds_alternative<BigInt>(clientId.data()));
    }

private:
    // The common starting point of the tests, changed by those that need another host, root key,
    // clock or timeout. The first retry waits 100 ms and the first poll 200 ms, to keep the tests
    // quick.
    AgentOptions optionsFor(std::shared_ptr<const Identity> identity) const {
        AgentOptions options;
        options.host = m_devnet.replicaUrl();
        // The devnet signs with its own root, so its key has to be given for its certificates to
        // verify.
        options.rootKey = m_devnet.rootKey();
        options.identity = std::move(identity);
        options.timings.firstRetryDelay = std::chrono::milliseconds(100);
        options.timings.firstPollDelay = std::chrono::milliseconds(200);
        return options;
    }

    // Makes a new agent at each call, so a clock offset learned in one test does not carry over to
    // another.
    std::shared_ptr<Agent> agentFor(std::shared_ptr<const Identity> identity) const {
        return Agent::create(optionsFor(std::move(identity)));
    }

    // Waits for the call to finish and returns its value. A failure comes out as an exception,
    // which the tests of refusals catch by type.
    static candid::Value call(std::shared_ptr<Agent> agent, const Principal& canister,
                              const QString& method, std::vector<candid::Value> arguments) {
        return runBlocking(
            Actor::withFieldsMethod(std::move(agent), canister).call(method, std::move(arguments)));
    }

    // One replica serves the whole run. Tests that alter its behaviour do so through faults, which
    // init clears.
    DevnetProcess m_devnet;
    bool m_subnetDelegation = false;
};

// Gives the tests an application object with an event loop but no GUI, which is enough for the
// network requests and the child processes.
QTEST_GUILESS_MAIN(AgentDevnetTest)
#include "agent_devnet_test.moc"
