// Candid rules beyond the reference table: subtyping when decoding, rejection of bad
// messages, the service description parser, JSON forms and method lookup.
#include "cli/run_blocking.h"
#include "ic/agent/actor.h"
#include "ic/candid/decoder.h"
#include "ic/candid/encoder.h"
#include "ic/candid/fields_method.h"
#include "ic/candid/idl_hash.h"
#include "ic/candid/service_description.h"
#include "ic/candid/value_json.h"
#include "ic/error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <qcoro/qcorotask.h>

using namespace ic;
using namespace ic::candid;
using namespace Qt::StringLiterals;

namespace {

// Encodes with the argument types of `method` in `idl`.
QByteArray encodeWith(const QString& idl, const std::vector<Value>& values) {
    const ServiceDescription service = ServiceDescription::parse(idl);
    return encodeArguments(service.types(), service.methods().front().arguments, values);
}

std::vector<Value> decodeWith(const QString& idl, const QByteArray& message) {
    const ServiceDescription service = ServiceDescription::parse(idl);
    return decodeArguments(message, service.types(), service.methods().front().arguments);
}

} // namespace

class CandidTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fieldIdsAreNameHashes() {
        QCOMPARE(idlHash(u"name"), 1224700491u);
        QCOMPARE(fieldId(u"ok"), 24860u);
        QCOMPARE(fieldId(u"7"), 7u);
        QCOMPARE(fieldId(u"_42_"), 42u);
    }

    void recordSubtyping() {
        const QByteArray wide = encodeWith(
            u"service : { f : (record { a : nat; extra : text; more : vec nat8 }, int) -> () }"_s,
            {Record{{u"a"_s, BigInt(1)}, {u"extra"_s, u"x"}, {u"more"_s, QByteArray("zz")}},
             BigInt(5)});
        // Unknown fields are skipped, a missing opt field is absent, nat reads as int.
        const auto values =
            decodeWith(u"service : { f : (record { a : int; missing : opt text }) -> () }"_s, wide);
        QCOMPARE(values.size(), size_t(1));
        QCOMPARE(values[0].toRecord().at(u"a").toBigInt(), BigInt(1));
        QVERIFY(!values[0].toRecord().at(u"missing").toOptional().hasValue());
        // A required field that is missing is an error.
        QVERIFY_THROWS_EXCEPTION(
            Error, decodeWith(u"service : { f : (record { a : nat; b : text }) -> () }"_s, wide));
    }

    void optionalCoercion() {
        const QByteArray text = encodeWith(u"service : { f : (text, opt nat) -> () }"_s,
                                           {u"hi", Value::some(BigInt(3))});
        // A value of another type becomes absent; a bare value fills the opt.
        const auto values =
            decodeWith(u"service : { f : (opt nat, opt opt nat, opt text) -> () }"_s, text);
        QVERIFY(!values[0].toOptional().hasValue());
        QCOMPARE(values[1].toOptional().value().toOptional().value().toBigInt(), BigInt(3));
        QVERIFY(!values[2].toOptional().hasValue());
        const auto bare = decodeWith(u"service : { f : (opt text) -> () }"_s, text);
        QCOMPARE(bare[0].toOptional().value().toText(), u"hi"_s);
    }

    void variantCasesMustBeKnown() {
        const QByteArray pending =
            encodeWith(u"service : { f : (variant { ok : nat; err : text; pending }) -> () }"_s,
                       {Value::variant(u"pending"_s)});
        QVERIFY_THROWS_EXCEPTION(
            Error,
            decodeWith(u"service : { f : (variant { ok : nat; err : text }) -> () }"_s, pending));
        const QByteArray ok =
            encodeWith(u"service : { f : (variant { ok : nat; err : text; pending }) -> () }"_s,
                       {Value::variant(u"ok"_s, BigInt(9))});
        const auto values =
            decodeWith(u"service : { f : (variant { ok : nat; err : text }) -> () }"_s, ok);
        QCOMPARE(values[0].variantValue().toBigInt(), BigInt(9));
    }

    void argumentCounts() {
        const QByteArray two =
            encodeWith(u"service : { f : (nat, text) -> () }"_s, {BigInt(1), u"x"});
        QCOMPARE(decodeWith(u"service : { f : (nat) -> () }"_s, two).size(), size_t(1));
        const auto padded = decodeWith(u"service : { f : (nat, text, opt nat) -> () }"_s, two);
        QVERIFY(!padded[2].toOptional().hasValue());
        QVERIFY_THROWS_EXCEPTION(Error,
                                 decodeWith(u"service : { f : (nat, text, nat) -> () }"_s, two));
    }

    void encoderRejectsValuesOutsideTheirType_data() {
        QTest::addColumn<QString>("idl");
        QTest::addColumn<Value>("value");
        QTest::newRow("nat8 overflow") << u"service : { f : (nat8) -> () }"_s << Value(256);
        QTest::newRow("negative nat") << u"service : { f : (nat) -> () }"_s << Value(BigInt(-1));
        QTest::newRow("nat64 overflow")
            << u"service : { f : (nat64) -> () }"_s << Value(BigInt(BigInt(1) << 64));
        QTest::newRow("int32 underflow")
            << u"service : { f : (int32) -> () }"_s << Value(qint64(-2147483649));
        QTest::newRow("text for nat") << u"service : { f : (nat) -> () }"_s << Value(u"1");
        QTest::newRow("unknown case")
            << u"service : { f : (variant { ok }) -> () }"_s << Value::variant(u"no"_s);
        QTest::newRow("missing field")
            << u"service : { f : (record { a : nat }) -> () }"_s << Value(Record{});
        QTest::newRow("blob for vec text")
            << u"service : { f : (vec text) -> () }"_s << Value(QByteArray("x"));
    }

    void encoderRejectsValuesOutsideTheirType() {
        QFETCH(QString, idl);
        QFETCH(Value, value);
        QVERIFY_THROWS_EXCEPTION(Error, encodeWith(idl, {value}));
    }

    void decoderRejectsBadMessages_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("no magic") << QByteArray::fromHex("4449444d0000");
        QTest::newRow("truncated value") << QByteArray::fromHex("4449444c00017104616263");
        QTest::newRow("trailing bytes") << QByteArray::fromHex("4449444c0001710000");
        QTest::newRow("type index out of range") << QByteArray::fromHex("4449444c016d050100");
        QTest::newRow("unknown opcode") << QByteArray::fromHex("4449444c0001660000");
        QTest::newRow("table entry not composite") << QByteArray::fromHex("4449444c01710000");
        QTest::newRow("unsorted fields") << QByteArray::fromHex("4449444c016c020171007101000000");
        QTest::newRow("bool 2") << QByteArray::fromHex("4449444c00017e02");
        QTest::newRow("invalid utf-8") << QByteArray::fromHex("4449444c00017102c328");
        QTest::newRow("huge vector of null") << QByteArray::fromHex("4449444c016d7f0100ffffffff0f");
        QTest::newRow("length beyond input") << QByteArray::fromHex("4449444c000171ffffffff0f");
        QTest::newRow("long principal")
            << QByteArray::fromHex("4449444c00016801") + QByteArray(1, 30) + QByteArray(30, 'a');
        QTest::newRow("opaque principal") << QByteArray::fromHex("4449444c0001680000");
        QTest::newRow("empty value") << QByteArray::fromHex("4449444c00016f");
        QTest::newRow("variant index out of range")
            << QByteArray::fromHex("4449444c016b01007f010001");
    }

    void decoderRejectsBadMessages() {
        QFETCH(QByteArray, message);
        try {
            decodeArguments(message);
            QFAIL("accepted");
        } catch (const Error& error) {
            QCOMPARE(error.kind(), ErrorKind::Decode);
            QVERIFY(error.message().startsWith(u"Candid"));
        }
    }

    void decoderBoundsDepth() {
        // type 0 = opt 0 (recursive) with a value nested 200 levels deep.
        QByteArray deep = QByteArray::fromHex("4449444c016e00") + QByteArray::fromHex("0100") +
                          QByteArray(200, '\x01') + QByteArray(1, '\x00');
        QVERIFY_THROWS_EXCEPTION(Error, decodeArguments(deep));
    }

    void genericDecodeNamesFieldsById() {
        const QByteArray message = encodeWith(u"service : { f : (record { name : text }) -> () }"_s,
                                              {Record{{u"name"_s, u"x"}}});
        const auto values = decodeArguments(message);
        QCOMPARE(values[0].toRecord().at(u"_1224700491_").toText(), u"x"_s);
    }

    void parsesRecursiveAndAnnotatedDescriptions() {
        const ServiceDescription service = ServiceDescription::parse(uR"(
            // comment
            type List = opt record { head : int; tail : List };
            type Alias = List;
            /* block */
            service demo : (nat) -> {
              sum : (list : Alias) -> (int) query;
              "quoted name" : (blob, record { 0 : nat; 1 : text }) -> () oneway;
            }
        )");
        QCOMPARE(service.methods().size(), size_t(2));
        QVERIFY(service.findMethod(u"sum")->isQuery);
        QVERIFY(service.findMethod(u"quoted name")->isOneway);
        const Method& sum = *service.findMethod(u"sum");
        const Value list = Value::some(Record{
            {u"head"_s, BigInt(1)},
            {u"tail"_s, Value::some(Record{{u"head"_s, BigInt(2)}, {u"tail"_s, Value::none()}})}});
        const QByteArray encoded = encodeArguments(service.types(), sum.arguments, {list});
        QCOMPARE(decodeArguments(encoded, service.types(), sum.arguments).front(), list);
    }

    void parserReportsErrors_data() {
        QTest::addColumn<QString>("idl");
        QTest::newRow("unknown type") << u"service : { f : (Missing) -> () }"_s;
        QTest::newRow("missing arrow") << u"service : { f : (nat) (nat) }"_s;
        QTest::newRow("alias cycle") << u"type A = B; type B = A; service : { f : (A) -> () }"_s;
        QTest::newRow("duplicate method") << u"service : { f : () -> (); f : () -> () }"_s;
        QTest::newRow("duplicate field id")
            << u"service : { f : (record { 1 : nat; \"1\" : nat }) -> () }"_s;
        QTest::newRow("unterminated") << u"service : { f : (nat) -> ()"_s;
        QTest::newRow("stray character") << u"service : { f : (nat) -> () } #"_s;
        QTest::newRow("imports") << u"import \"other.did\";"_s;
    }

    void parserReportsErrors() {
        QFETCH(QString, idl);
        QVERIFY_THROWS_EXCEPTION(Error, ServiceDescription::parse(idl));
    }

    void fieldsMethodDeclaresSixMethods() {
        const ServiceDescription& service = fieldsMethodService();
        QCOMPARE(service.methods().size(), size_t(6));
        for (const Method& method : service.methods()) {
            QVERIFY(!method.isQuery);
            QCOMPARE(method.results.size(), size_t(1));
        }
        QCOMPARE(service.findMethod(u"uploadFile")->arguments.size(), size_t(2));
        QCOMPARE(service.types().kindOf(service.findMethod(u"getFile")->results[0]), Opcode::Opt);
        QCOMPARE(service.types().kindOf(service.findMethod(u"whoami")->results[0]),
                 Opcode::Principal);
    }

    void uploadFileWithOneChunk() {
        const ServiceDescription& service = fieldsMethodService();
        const Method* upload = service.findMethod(u"uploadFile");
        const QByteArray content("result text");
        const Value meta = Record{{u"name"_s, u"r.txt"},
                                  {u"size"_s, BigInt(content.size())},
                                  {u"content_type"_s, u"text/plain"},
                                  {u"created_at"_s, BigInt(1)},
                                  {u"modified_at"_s, BigInt(2)}};
        const QByteArray message =
            encodeArguments(service.types(), upload->arguments, {meta, Vector{content}});
        const auto generic = decodeArguments(message);
        QCOMPARE(generic.size(), size_t(2));
        QVERIFY(generic[0].isRecord());
        QCOMPARE(generic[1].toVector().size(), size_t(1));
        QCOMPARE(generic[1].toVector().front().toBytes(), content);
    }

    void jsonForms() {
        const ServiceDescription& service = fieldsMethodService();
        const Method* upload = service.findMethod(u"uploadFile");
        const QJsonArray arguments = QJsonDocument::fromJson(R"([
            {"name": "a.txt", "size": "18446744073709551615", "content_type": "text/plain",
             "created_at": 1718000000000, "modified_at": "1718000000001"},
            ["68656c6c6f"]])")
                                         .array();
        const Value meta = fromJson(arguments[0], service.types(), upload->arguments[0]);
        const Value chunks = fromJson(arguments[1], service.types(), upload->arguments[1]);
        QCOMPARE(meta.toRecord().at(u"size").toBigInt(), (BigInt(1) << 64) - 1);
        QCOMPARE(chunks.toVector().front().toBytes(), QByteArray("hello"));
        const QJsonObject json = toJson(meta).toObject();
        QCOMPARE(json.value(u"size").toString(), u"18446744073709551615"_s);
        QCOMPARE(toJson(chunks).toArray().first().toString(), u"68656c6c6f"_s);
        QCOMPARE(toJson(Value(Principal::anonymous())).toString(), u"2vxsx-fae"_s);
        QCOMPARE(toJson(Value::variant(u"ok"_s, qint64(3))).toObject().value(u"ok").toInt(), 3);
        QVERIFY(toJson(Value::none()).isNull());
        // A JSON number beyond 2^53 is not exact: refused.
        QVERIFY_THROWS_EXCEPTION(
            Error, fromJson(QJsonValue(1e17), service.types(), TypeRef::primitive(Opcode::Nat64)));
        QVERIFY_THROWS_EXCEPTION(
            Error, fromJson(QJsonValue(1.5), service.types(), TypeRef::primitive(Opcode::Nat)));
    }

    void absentMethodIsReportedByName() {
        const auto service = std::make_shared<const ServiceDescription>(
            ServiceDescription::parse(u"service : { whoami : () -> (principal) }"_s));
        AgentOptions options;
        options.host = QUrl(u"http://127.0.0.1:9"_s);
        const Actor actor(service, Agent::create(options),
                          Principal::fromText(u"bkyz2-fmaaa-aaaaa-qaaaq-cai"));
        QVERIFY(actor.findMethod(u"uploadFile") == nullptr);
        try {
            cli::runBlocking(actor.call(u"uploadFile"_s, {}));
            QFAIL("absent method called");
        } catch (const Error& error) {
            QCOMPARE(error.kind(), ErrorKind::MethodNotFound);
            QCOMPARE(error.message(), u"Method uploadFile not found in IDL"_s);
        }
    }
};

QTEST_GUILESS_MAIN(CandidTest)
#include "candid_test.moc"
