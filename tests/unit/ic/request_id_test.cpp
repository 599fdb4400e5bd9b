#include "agent/request_envelope.h"
#include "ic/agent/request_id.h"
#include "ic/cbor/cbor_decoder.h"
#include "ic/cbor/cbor_encoder.h"
#include "ic/identity/anonymous_identity.h"
#include "ic/identity/ed25519.h"
#include "ic/identity/ed25519_identity.h"
#include "oracle.h"

#include <QJsonArray>
#include <QtTest>

using namespace ic;

class RequestIdTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void publishedExample() {
        cbor::Map content;
        content.emplace_back(cbor::Value(u"request_type"), cbor::Value(u"call"));
        content.emplace_back(cbor::Value(u"sender"), cbor::Value(QByteArray::fromHex("04")));
        content.emplace_back(cbor::Value(u"ingress_expiry"),
                             cbor::Value(quint64(1685570400000000000)));
        content.emplace_back(cbor::Value(u"canister_id"),
                             cbor::Value(QByteArray::fromHex("00000000000004d2")));
        content.emplace_back(cbor::Value(u"method_name"), cbor::Value(u"hello"));
        content.emplace_back(cbor::Value(u"arg"), cbor::Value(QByteArray("DIDL\x00\xfd*", 7)));
        QCOMPARE(requestIdOf(cbor::Value(content)).toHex(),
                 QByteArray("1d1091364d6bb8a6c16b203ee75467d59ead468f523eb058880ae8ec80e2b101"));
    }

    void matchesAgentOracle() {
        const auto canister = Principal::fromText(u"bkyz2-fmaaa-aaaaa-qaaaq-cai");
        const auto sender = Ed25519Identity::fromSeed(QByteArray(32, '\x05')).principal();
        const std::vector<cbor::Value> contents{
            detail::callContent(canister, QStringLiteral("whoami"), QByteArray("DIDL\x00\x00", 6),
                                sender, 1718000000000000000u, QByteArray(16, '\x2a')),
            detail::callContent(canister, QStringLiteral("uploadFile"), QByteArray(20000, 'x'),
                                Principal::anonymous(), 1718000060000000000u, {}),
            detail::readStateContent(
                {{QByteArray("request_status"), QByteArray(32, '\x11')}, {QByteArray("time")}},
                sender, 1718000000000000000u),
        };
        QStringList encoded;
        for (const auto& content : contents) {
            encoded.append(QString::fromLatin1(cbor::encode(content).toHex()));
        }
        const QJsonArray expected = runOracle(QStringLiteral("ic_request_id.mjs"), encoded).array();
        QCOMPARE(expected.size(), static_cast<qsizetype>(contents.size()));
        for (size_t i = 0; i < contents.size(); ++i) {
            QCOMPARE(QString::fromLatin1(requestIdOf(contents[i]).toHex()),
                     expected.at(static_cast<qsizetype>(i)).toString());
        }
    }

    void envelopeSignsDomainSeparatedRequestId() {
        const auto identity = Ed25519Identity::fromSeed(QByteArray(32, '\x09'));
        const cbor::Value content = detail::callContent(
            Principal::fromText(u"bkyz2-fmaaa-aaaaa-qaaaq-cai"), QStringLiteral("whoami"),
            QByteArray("DIDL\x00\x00", 6), identity.principal(), 1718000000000000000u, {});
        const detail::SignedRequest request = detail::signRequest(content, identity);
        QCOMPARE(request.requestId, requestIdOf(content));
        QVERIFY(request.body.startsWith(QByteArray::fromHex("d9d9f7")));
        const cbor::Value envelope = cbor::decode(request.body);
        QCOMPARE(*envelope.find(u"content"), content);
        QCOMPARE(*envelope.find(u"sender_pubkey")->asBytes(), identity.publicKeyDer());
        QVERIFY(ed25519::verify(identity.publicKeyDer(),
                                QByteArray(QByteArray("\x0Aic-request") + request.requestId),
                                *envelope.find(u"sender_sig")->asBytes()));
        QVERIFY(envelope.find(u"sender_delegation") == nullptr);
    }

    void anonymousEnvelopeCarriesNoKey() {
        const cbor::Value content =
            detail::readStateContent({{QByteArray("time")}}, Principal::anonymous(), 1);
        const detail::SignedRequest request = detail::signRequest(content, AnonymousIdentity());
        const cbor::Value envelope = cbor::decode(request.body);
        QVERIFY(envelope.find(u"sender_pubkey") == nullptr);
        QVERIFY(envelope.find(u"sender_sig") == nullptr);
    }
};

QTEST_GUILESS_MAIN(RequestIdTest)
#include "request_id_test.moc"
