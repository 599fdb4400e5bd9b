#include "certificate/certificate_checks.h"
#include "ic/cbor/cbor_decoder.h"
#include "ic/certificate/certificate_verifier.h"
#include "ic/certificate/request_status.h"
#include "ic/error.h"
#include "oracle.h"

#include <QJsonObject>
#include <QtTest>

using namespace ic;
using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kNowMs = 1718000000000;
const QByteArray kRequestId(32, '\xab');
const QString kCanister = u"bkyz2-fmaaa-aaaaa-qaaaq-cai"_s;

const QByteArray kExampleTree =
    QByteArray::fromHex("8301830183024161830183018302417882034568656c6c6f810083024179820345776f726c"
                        "6483024162820344676f6f6483018302"
                        "41638100830241648203476d6f726e696e67");
const QByteArray kPrunedTree = QByteArray::fromHex(
    "83018301830241618301820458201b4feff9bef8131788b0c9dc6dbad6e81e524249c879e9f10f71ce3749f5a63883"
    "024179820345"
    "776f726c6483024162820458207b32ac0c6ba8ce35ac82c255fc7906f7fc130dab2a090f80fe12f9c2cae83ba68301"
    "82045820ec83"
    "24b8a1f1ac16bd2e806edba78006479c9877fed4eb464a25485465af601d830241648203476d6f726e696e67");

HashTree treeOf(const QByteArray& cbor) {
    return HashTree::fromCbor(cbor::decode(cbor));
}

std::vector<QByteArray> path(const QString& text) {
    std::vector<QByteArray> labels;
    for (const QString& label : text.split(u'/')) {
        labels.push_back(label.toUtf8());
    }
    return labels;
}

} // namespace

class CertificateTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        m_oracle =
            runOracle(u"ic_certificates.mjs"_s,
                      {QString::number(kNowMs), QString::fromLatin1(kRequestId.toHex()), kCanister})
                .object();
        QVERIFY(!m_oracle.isEmpty());
    }

    void publishedTreeExampleRootHash() {
        const QByteArray expected =
            QByteArray("eb5c5b2195e62d996b84c9bcc8259d19a83786a2f59e0878cec84c811f669aa0");
        QCOMPARE(treeOf(kExampleTree).digest().toHex(), expected);
        QCOMPARE(treeOf(kPrunedTree).digest().toHex(), expected);
    }

    void lookups_data() {
        using Status = LookupResult::Status;
        QTest::addColumn<bool>("pruned");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("full a/x") << false << u"a/x"_s << int(Status::Found) << QByteArray("hello");
        QTest::newRow("full d") << false << u"d"_s << int(Status::Found) << QByteArray("morning");
        QTest::newRow("full c (empty)") << false << u"c"_s << int(Status::Absent) << QByteArray();
        QTest::newRow("full a (inner node)")
            << false << u"a"_s << int(Status::Error) << QByteArray();
        QTest::newRow("full e") << false << u"e"_s << int(Status::Absent) << QByteArray();
        QTest::newRow("full 0 (before all)")
            << false << u"0"_s << int(Status::Absent) << QByteArray();
        QTest::newRow("pruned a/y")
            << true << u"a/y"_s << int(Status::Found) << QByteArray("world");
        QTest::newRow("pruned a/a") << true << u"a/a"_s << int(Status::Unknown) << QByteArray();
        QTest::newRow("pruned aa") << true << u"aa"_s << int(Status::Absent) << QByteArray();
        QTest::newRow("pruned ax") << true << u"ax"_s << int(Status::Absent) << QByteArray();
        QTest::newRow("pruned b") << true << u"b"_s << int(Status::Unknown) << QByteArray();
        QTest::newRow("pruned bb") << true << u"bb"_s << int(Status::Unknown) << QByteArray();
        QTest::newRow("pruned d") << true << u"d"_s << int(Status::Found) << QByteArray("morning");
    }

    void lookups() {
        QFETCH(bool, pruned);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, value);
        const LookupResult result =
            treeOf(pruned ? kPrunedTree : kExampleTree).lookup(::path(path));
        QCOMPARE(int(result.status), status);
        QCOMPARE(result.value, value);
    }

    void rejectsMalformedTrees_data() {
        QTest::addColumn<QByteArray>("cbor");
        QTest::newRow("not an array") << QByteArray::fromHex("00");
        QTest::newRow("unknown node") << QByteArray::fromHex("8105");
        QTest::newRow("fork of one") << QByteArray::fromHex("820181 00");
        QTest::newRow("label not bytes") << QByteArray::fromHex("8302616181 00");
        QTest::newRow("short pruned hash") << QByteArray::fromHex("82044100");
    }

    void rejectsMalformedTrees() {
        QFETCH(QByteArray, cbor);
        QVERIFY_THROWS_EXCEPTION(Error, HashTree::fromCbor(cbor::decode(cbor)));
    }

    void acceptsGoodCertificates_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("state");
        QTest::newRow("signed by the root key")
            << u"direct"_s << int(RequestStatus::State::Replied);
        QTest::newRow("through a subnet delegation")
            << u"delegated"_s << int(RequestStatus::State::Replied);
        QTest::newRow("rejected call") << u"rejected"_s << int(RequestStatus::State::Rejected);
        QTest::newRow("call in progress")
            << u"processing"_s << int(RequestStatus::State::Processing);
    }

    void acceptsGoodCertificates() {
        QFETCH(QString, name);
        QFETCH(int, state);
        const Certificate certificate = this->certificate(name);
        verifyCertificate(certificate, check());
        const RequestStatus status = RequestStatus::fromCertificate(certificate, kRequestId);
        QCOMPARE(int(status.state), state);
        if (status.state == RequestStatus::State::Replied) {
            QCOMPARE(status.reply.toHex(), QByteArray("4449444c0001710568656c6c6f"));
        }
        if (status.state == RequestStatus::State::Rejected) {
            QCOMPARE(status.rejectCode, 4u);
            QCOMPARE(status.rejectMessage, u"nope"_s);
            QCOMPARE(status.errorCode, u"IC0406"_s);
        }
        QCOMPARE(int(RequestStatus::fromCertificate(certificate, QByteArray(32, '\x01')).state),
                 int(RequestStatus::State::Unknown));
    }

    void rejectsFaultyCertificates_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("stale") << u"stale"_s << u"too old"_s;
        QTest::newRow("from the future") << u"future"_s << u"future"_s;
        QTest::newRow("without time") << u"no_time"_s << u"no time"_s;
        QTest::newRow("signed by another key") << u"wrong_key"_s << u"signature"_s;
        QTest::newRow("tree changed after signing") << u"tampered"_s << u"signature"_s;
        QTest::newRow("subnet key without delegation")
            << u"subnet_key_without_delegation"_s << u"signature"_s;
        QTest::newRow("canister outside the ranges")
            << u"delegated_out_of_range"_s << u"not authorised"_s;
        QTest::newRow("delegation not by the root") << u"delegated_wrong_root"_s << u"signature"_s;
        QTest::newRow("nested delegation") << u"delegated_nested"_s << u"delegated"_s;
        QTest::newRow("delegation too old") << u"delegated_old_delegation"_s << u"too old"_s;
    }

    void rejectsFaultyCertificates() {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        try {
            verifyCertificate(certificate(name), check());
            QFAIL("accepted");
        } catch (const Error& error) {
            QCOMPARE(error.kind(), ErrorKind::Certificate);
            QVERIFY2(error.message().contains(reason), qPrintable(error.message()));
        }
    }

    void timeCheckCanBeLeftOutOnlyOnRequest() {
        CertificateCheck relaxed = check();
        relaxed.checkTime = false;
        verifyCertificate(certificate(u"stale"_s), relaxed);
        QVERIFY_THROWS_EXCEPTION(Error, verifyCertificate(certificate(u"wrong_key"_s), relaxed));
    }

    void rejectsWrongRootKeyEncoding() {
        CertificateCheck bad = check();
        bad.rootKey.chop(1);
        QVERIFY_THROWS_EXCEPTION(Error, verifyCertificate(certificate(u"direct"_s), bad));
    }

    // The BLS check receives the 96-byte key, the domain-separated root hash and the
    // 48-byte signature.
    void blsCheckGetsStateRootMessage() {
        static QByteArray seenKey;
        static QByteArray seenMessage;
        const auto record = [](std::span<const std::uint8_t> key,
                               std::span<const std::uint8_t> message,
                               std::span<const std::uint8_t> signature) {
            seenKey = QByteArray(reinterpret_cast<const char*>(key.data()),
                                 static_cast<qsizetype>(key.size()));
            seenMessage = QByteArray(reinterpret_cast<const char*>(message.data()),
                                     static_cast<qsizetype>(message.size()));
            return signature.size() == 48;
        };
        const Certificate certificate = this->certificate(u"direct"_s);
        detail::verifyCertificateWith(certificate, check(), record);
        QCOMPARE(seenKey, detail::blsKeyFromDer(check().rootKey));
        QCOMPARE(seenMessage, QByteArray("\x0Dic-state-root") + certificate.tree().digest());
    }

    void rejectsMalformedCertificates_data() {
        QTest::addColumn<QByteArray>("cbor");
        QTest::newRow("not CBOR") << QByteArray("garbage");
        QTest::newRow("not a map") << QByteArray::fromHex("80");
        QTest::newRow("no signature") << QByteArray::fromHex("a16474726565810000");
        QTest::newRow("delegation without subnet") << QByteArray::fromHex(
            "a364747265658100697369676e6174757265406a64656c65676174696f6ea0");
    }

    void rejectsMalformedCertificates() {
        QFETCH(QByteArray, cbor);
        QVERIFY_THROWS_EXCEPTION(Error, Certificate::fromCbor(cbor));
    }

private:
    Certificate certificate(const QString& name) const {
        const QString hex = m_oracle.value(u"certificates").toObject().value(name).toString();
        return Certificate::fromCbor(QByteArray::fromHex(hex.toLatin1()));
    }

    CertificateCheck check() const {
        CertificateCheck check;
        check.rootKey = QByteArray::fromHex(m_oracle.value(u"rootKey").toString().toLatin1());
        check.effectiveCanisterId = Principal::fromText(kCanister);
        check.nowMilliseconds = kNowMs;
        return check;
    }

    QJsonObject m_oracle;
};

QTEST_GUILESS_MAIN(CertificateTest)
#include "certificate_test.moc"
