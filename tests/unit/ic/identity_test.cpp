#include "agent/request_envelope.h"
#include "ic/cbor/cbor_decoder.h"
#include "ic/cbor/cbor_encoder.h"
#include "ic/error.h"
#include "ic/hex.h"
#include "ic/identity/delegation_identity.h"
#include "ic/identity/delegation_text.h"
#include "ic/identity/ed25519.h"
#include "ic/identity/ed25519_identity.h"
#include "oracle.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QtTest>

using namespace ic;
using namespace Qt::StringLiterals;

namespace {

const QString kRfcSeed = u"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60"_s;
const QString kRfcPublicKeyDer =
    u"302a300506032b6570032100d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"_s;
const QString kRootSeed = u"1111111111111111111111111111111111111111111111111111111111111111"_s;
const QString kSessionSeed = u"2222222222222222222222222222222222222222222222222222222222222222"_s;

} // namespace

class IdentityTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void signsLikeRfc8032() {
        const auto identity = Ed25519Identity::fromHexTexts(kRfcPublicKeyDer, kRfcSeed);
        QCOMPARE(identity.publicKeyDerHex(), kRfcPublicKeyDer);
        QCOMPARE(identity.sign({}).toHex(),
                 QByteArray("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb882"
                            "1590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"));
        QVERIFY(ed25519::verify(identity.rawPublicKey(), "message", identity.sign("message")));
        QVERIFY(!ed25519::verify(identity.rawPublicKey(), "messagE", identity.sign("message")));
    }

    void storedTextsRestoreTheSamePrincipal() {
        const auto first = Ed25519Identity::generate();
        const auto second = Ed25519Identity::generate();
        QVERIFY(first.principal() != second.principal());
        const auto restored =
            Ed25519Identity::fromHexTexts(first.publicKeyDerHex(), first.seedHex());
        QCOMPARE(restored.principal(), first.principal());
        QCOMPARE(restored.seedHex().size(), 64);
    }

    void rejectsMalformedStoredTexts_data() {
        QTest::addColumn<QString>("publicKey");
        QTest::addColumn<QString>("seed");
        QTest::newRow("pair of different keys") << kRfcPublicKeyDer << kRootSeed;
        QTest::newRow("seed not hex") << kRfcPublicKeyDer << QString(kRfcSeed).replace(0, 1, u'z');
        QTest::newRow("seed too short") << kRfcPublicKeyDer << kRfcSeed.left(62);
        QTest::newRow("key not DER") << kRfcPublicKeyDer.mid(24) << kRfcSeed;
        QTest::newRow("empty") << QString() << QString();
    }

    void rejectsMalformedStoredTexts() {
        QFETCH(QString, publicKey);
        QFETCH(QString, seed);
        try {
            Ed25519Identity::fromHexTexts(publicKey, seed);
            QFAIL("accepted");
        } catch (const Error& error) {
            QCOMPARE(error.kind(), ErrorKind::InvalidInput);
            QVERIFY(!seed.isEmpty() ? !error.message().contains(seed) : true);
        }
    }

    // A chain made by @dfinity/identity is read, its signature checks out with our
    // delegation hash, and requests signed through it equal the reference's.
    void delegationChainFromReference() {
        const auto session = std::make_shared<const Ed25519Identity>(
            Ed25519Identity::fromSeed(fromHex(kSessionSeed, u"seed")));
        const auto root = Ed25519Identity::fromSeed(fromHex(kRootSeed, u"seed"));
        const cbor::Value content =
            detail::callContent(Principal::fromText(u"bkyz2-fmaaa-aaaaa-qaaaq-cai"), u"whoami"_s,
                                QByteArray("DIDL\x00\x00", 6), root.principal(),
                                1718000000000000000u, QByteArray(16, '\x01'));
        const QJsonObject oracle =
            runOracle(u"ic_delegation.mjs"_s,
                      {kRootSeed, kSessionSeed, QString::fromLatin1(cbor::encode(content).toHex())})
                .object();
        QVERIFY(!oracle.isEmpty());
        const DelegationChain chain = DelegationChain::fromJson(oracle.value(u"chain"));
        QCOMPARE(chain.publicKey, root.publicKeyDer());
        QCOMPARE(chain.delegations.size(), size_t(1));
        const SignedDelegation& link = chain.delegations.front();
        QCOMPARE(link.delegation.pubkey, session->publicKeyDer());
        QCOMPARE(link.delegation.expiration, BigInt(4102444800000) * 1000000);
        QCOMPARE(link.delegation.targets->front().toText(), u"bkyz2-fmaaa-aaaaa-qaaaq-cai"_s);
        QVERIFY(ed25519::verify(chain.publicKey, link.delegation.signingMessage(), link.signature));

        const DelegationIdentity identity(session, chain);
        QCOMPARE(identity.principal().toText(), oracle.value(u"principal").toString());
        QCOMPARE(identity.principal(), root.principal());
        const cbor::Value envelope = cbor::decode(detail::signRequest(content, identity).body);
        QCOMPARE(toHex(*envelope.find(u"sender_pubkey")->asBytes()),
                 oracle.value(u"senderPubkey").toString());
        QCOMPARE(toHex(*envelope.find(u"sender_sig")->asBytes()),
                 oracle.value(u"senderSig").toString());
        const cbor::Value* delegations = envelope.find(u"sender_delegation");
        QVERIFY(delegations != nullptr);
        QCOMPARE(*delegations, chain.toCbor());
    }

    void delegationTextEncodings() {
        const QJsonObject chainJson{
            {u"publicKey"_s, kRfcPublicKeyDer},
            {u"delegations"_s,
             QJsonArray{QJsonObject{
                 {u"delegation"_s, QJsonObject{{u"pubkey"_s, kRfcPublicKeyDer},
                                               {u"expiration"_s, u"17c1ee8a0ad09000"_s}}},
                 {u"signature"_s, QJsonArray{1, 2, 3}}}}}};
        const QString json =
            QString::fromUtf8(QJsonDocument(chainJson).toJson(QJsonDocument::Compact));
        const QString once = QString::fromLatin1(QUrl::toPercentEncoding(json));
        const QString twice = QString::fromLatin1(QUrl::toPercentEncoding(once));
        const QString textHoldingChain =
            QString::fromUtf8(QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Compact))
                .mid(1)
                .chopped(1);
        // What arrives after the link's own query decoding of each form:
        const QStringList received{json, QUrl::fromPercentEncoding(twice.toLatin1()), once,
                                   textHoldingChain,
                                   QString::fromLatin1(QUrl::toPercentEncoding(textHoldingChain))};
        for (const QString& text : received) {
            const DelegationChain chain = decodeDelegationText(text);
            QCOMPARE(toHex(chain.publicKey), kRfcPublicKeyDer);
            QCOMPARE(chain.delegations.front().delegation.expiration, BigInt(0x17c1ee8a0ad09000));
            QCOMPARE(chain.delegations.front().signature, QByteArray::fromHex("010203"));
            QVERIFY(!chain.delegations.front().delegation.targets.has_value());
        }
    }

    void delegationTextErrors_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("delegations not an array")
            << u"{\"publicKey\":\"00\",\"delegations\":{}}"_s << u"Invalid delegations type."_s;
        QTest::newRow("delegations missing")
            << u"{\"publicKey\":\"00\"}"_s << u"Invalid delegations type."_s;
        QTest::newRow("absent parameter") << u"null"_s << QString();
        QTest::newRow("not JSON") << u"{nope"_s << QString();
        QTest::newRow("bad hex key") << u"{\"publicKey\":\"0g\",\"delegations\":[]}"_s << QString();
        QTest::newRow("bad expiration")
            << u"{\"publicKey\":\"00\",\"delegations\":[{\"delegation\":{\"pubkey\":\"00\",\"expiration\":\"xyz\"},\"signature\":\"00\"}]}"_s
            << QString();
        QTest::newRow("bad target")
            << u"{\"publicKey\":\"00\",\"delegations\":[{\"delegation\":{\"pubkey\":\"00\",\"expiration\":\"1\",\"targets\":[1]},\"signature\":\"00\"}]}"_s
            << QString();
    }

    void delegationTextErrors() {
        QFETCH(QString, text);
        QFETCH(QString, message);
        try {
            decodeDelegationText(text);
            QFAIL("accepted");
        } catch (const Error& error) {
            if (!message.isEmpty()) {
                QCOMPARE(error.message(), message);
            }
        }
    }
};

QTEST_GUILESS_MAIN(IdentityTest)
#include "identity_test.moc"
