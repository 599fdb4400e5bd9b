// Our Candid bytes against @dfinity/candid's for a table of values (the same table as
// tests/oracles/ic_candid.mjs), and decoding theirs back.
#include "ic/candid/decoder.h"
#include "ic/candid/encoder.h"
#include "ic/candid/fields_method.h"
#include "ic/candid/service_description.h"
#include "oracle.h"

#include <QJsonObject>
#include <QtTest>

using namespace ic;
using namespace ic::candid;
using namespace Qt::StringLiterals;

namespace {

const char16_t* const kCasesIdl = uR"(
type RewardRecord = record {
  completeAt : int; reward : float64; assignedAt : int; jobType : text; jobID : text;
  user_principal_id : text; state : text; target : text;
};
type FileMeta = record {
  name : text; size : nat64; content_type : text; created_at : nat64; modified_at : nat64;
};
type History = variant { ok : vec RewardRecord; err : text };
service : {
  principal : (principal) -> ();
  ws_register_arg : (vec nat8) -> ();
  nat64_above_2_53 : (nat64) -> ();
  nat64_max : (nat64) -> ();
  history_ok : (History) -> ();
  history_err : (History) -> ();
  history_empty : (History) -> ();
  upload_args : (FileMeta, vec vec nat8) -> ();
  upload_ok : (variant { ok : nat32; err : text }) -> ();
  get_file_some : (opt FileMeta) -> ();
  get_file_none : (opt FileMeta) -> ();
  content_ok : (variant { ok : text; err : text }) -> ();
  numbers : (nat, int, int, nat8, nat16, nat32, int8, int16, int32, int64, float64, float32, bool, null) -> ();
  nested : (record { a : vec text; b : opt opt nat; c : variant { x; y : record { z : int } } }) -> ();
  tuple : (record { nat; text }) -> ();
  shared_types : (FileMeta, FileMeta) -> ();
}
)";

BigInt pow2(int exponent) {
    return BigInt(1) << exponent;
}

Value rewardRow(int i) {
    return Record{
        {QStringLiteral("completeAt"), BigInt(BigInt(1718000000000000000) + i)},
        {QStringLiteral("reward"), 2.5},
        {QStringLiteral("assignedAt"), BigInt(1717999990000000000)},
        {QStringLiteral("jobType"), u"TWITTER_POST"},
        {QStringLiteral("jobID"), QStringLiteral("job-%1").arg(i)},
        {QStringLiteral("user_principal_id"),
         u"e73il-iz5tp-nkgt7-idxyw-ngkah-47bpv-qdase-pzde6-g6vwc-a3eql-jae"},
        {QStringLiteral("state"), u"completed"},
        {QStringLiteral("target"), u"https://x.com/someone/status/1"},
    };
}

Value fileMeta() {
    return Record{
        {QStringLiteral("name"), u"result.txt"},
        {QStringLiteral("size"), BigInt(5)},
        {QStringLiteral("content_type"), u"text/plain"},
        {QStringLiteral("created_at"), BigInt(1718000000000)},
        {QStringLiteral("modified_at"), BigInt(1718000000001)},
    };
}

QByteArray counting(int size) {
    QByteArray bytes;
    for (int i = 0; i < size; ++i) {
        bytes.append(static_cast<char>(i));
    }
    return bytes;
}

std::vector<std::pair<QString, std::vector<Value>>> cases() {
    return {
        {u"principal"_s, {Principal::fromText(u"bkyz2-fmaaa-aaaaa-qaaaq-cai")}},
        {u"ws_register_arg"_s, {counting(32)}},
        {u"nat64_above_2_53"_s, {BigInt(9007199254740993)}},
        {u"nat64_max"_s, {pow2(64) - 1}},
        {u"history_ok"_s, {Value::variant(u"ok"_s, Vector{rewardRow(1), rewardRow(2)})}},
        {u"history_err"_s, {Value::variant(u"err"_s, u"not your history")}},
        {u"history_empty"_s, {Value::variant(u"ok"_s, Vector{})}},
        {u"upload_args"_s, {fileMeta(), Vector{QByteArray("hello")}}},
        {u"upload_ok"_s, {Value::variant(u"ok"_s, qint64(4294967295))}},
        {u"get_file_some"_s, {Value::some(fileMeta())}},
        {u"get_file_none"_s, {Value::none()}},
        {u"content_ok"_s, {Value::variant(u"ok"_s, u"héllo ✓ 🚀")}},
        {u"numbers"_s,
         {pow2(100), BigInt(-pow2(70)), BigInt(-129), 255, 65535, qint64(4294967295), -128, -32768,
          qint64(-2147483648), BigInt(-pow2(63)), -1.5, 0.25, true, Value()}},
        {u"nested"_s,
         {Record{{u"a"_s, Vector{u"one", u""}},
                 {u"b"_s, Value::some(Value::some(BigInt(42)))},
                 {u"c"_s, Value::variant(u"y"_s, Record{{u"z"_s, BigInt(-7)}})}}}},
        {u"tuple"_s, {Record{{u"0"_s, BigInt(3)}, {u"1"_s, u"three"}}}},
        {u"shared_types"_s, {fileMeta(), fileMeta()}},
    };
}

} // namespace

class CandidOracleTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        m_expected = runOracle(QStringLiteral("ic_candid.mjs")).object();
        QVERIFY(!m_expected.isEmpty());
    }

    void bytesEqualAndDecodeBack() {
        const ServiceDescription service = ServiceDescription::parse(kCasesIdl);
        for (const auto& [name, values] : cases()) {
            const Method* method = service.findMethod(name);
            QVERIFY2(method != nullptr, qPrintable(name));
            const QByteArray ours = encodeArguments(service.types(), method->arguments, values);
            const QByteArray theirs =
                QByteArray::fromHex(m_expected.value(name).toString().toLatin1());
            QVERIFY2(!theirs.isEmpty(), qPrintable(name));
            QCOMPARE(ours.toHex(), theirs.toHex());
            const std::vector<Value> decoded =
                decodeArguments(theirs, service.types(), method->arguments);
            QVERIFY2(decoded == values, qPrintable(name));
        }
    }

    // The methods of FieldsMethod.idl encode and decode exactly as the reference does.
    void fieldsMethodTypesMatchReference() {
        const ServiceDescription& service = fieldsMethodService();
        const Method* upload = service.findMethod(u"uploadFile");
        QVERIFY(upload != nullptr);
        const std::vector<Value> arguments{fileMeta(), Vector{QByteArray("hello")}};
        QCOMPARE(encodeArguments(service.types(), upload->arguments, arguments).toHex(),
                 m_expected.value(u"upload_args").toString().toLatin1());

        const Method* history = service.findMethod(u"getUserRewardHistory");
        const auto decodeHistory = [&](const char16_t* name) {
            return decodeArguments(
                QByteArray::fromHex(m_expected.value(name).toString().toLatin1()), service.types(),
                history->results);
        };
        const std::vector<Value> error = decodeHistory(u"history_err");
        QCOMPARE(error.size(), size_t(1));
        QCOMPARE(error[0].toRecord().size(), 1);
        QCOMPARE(error[0].variantCase(), u"err"_s);
        QCOMPARE(error[0].variantValue().toText(), u"not your history"_s);
        const std::vector<Value> empty = decodeHistory(u"history_empty");
        QCOMPARE(empty[0].variantCase(), u"ok"_s);
        QVERIFY(empty[0].variantValue().toVector().empty());
        QCOMPARE(decodeHistory(u"history_ok")[0].variantValue().toVector().size(), size_t(2));

        const Method* wsRegister = service.findMethod(u"ws_register");
        const std::vector<Value> clientId = decodeArguments(
            QByteArray::fromHex(m_expected.value(u"nat64_above_2_53").toString().toLatin1()),
            service.types(), wsRegister->results);
        QCOMPARE(clientId[0].toBigInt(), BigInt(9007199254740993));
        QCOMPARE(toDecimal(clientId[0].toBigInt()), u"9007199254740993"_s);
    }

private:
    QJsonObject m_expected;
};

QTEST_GUILESS_MAIN(CandidOracleTest)
#include "candid_oracle_test.moc"
