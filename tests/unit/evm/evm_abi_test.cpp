// Solidity JSON ABI parsing, selectors, encoding (vectors of the Solidity ABI documentation)
// and strict decoding.
#include <evm/abi_codec.h>
#include <evm/contract_abi.h>
#include <evm/error.h>

#include <QTest>

using namespace Qt::StringLiterals;
using evm::AbiType;
using evm::AbiValue;
using evm::ContractAbi;
using evm::Error;

Q_DECLARE_METATYPE(QList<AbiValue>)

namespace {

template <typename F> Error expectError(F&& f) {
    try {
        f();
    } catch (const Error& error) {
        return error;
    }
    qFatal("expected an evm::Error");
}

// The contract of the Solidity ABI documentation's examples, as a JSON ABI.
const QByteArray documentationAbi = R"([
  {"type": "function", "name": "baz", "stateMutability": "pure",
   "inputs": [{"name": "x", "type": "uint32"}, {"name": "y", "type": "bool"}],
   "outputs": [{"name": "r", "type": "bool"}]},
  {"type": "function", "name": "bar", "stateMutability": "pure",
   "inputs": [{"name": "", "type": "bytes3[2]"}], "outputs": []},
  {"type": "function", "name": "sam", "stateMutability": "pure",
   "inputs": [{"name": "", "type": "bytes"}, {"name": "", "type": "bool"},
              {"name": "", "type": "uint[]"}], "outputs": []},
  {"type": "function", "name": "f", "stateMutability": "pure",
   "inputs": [{"name": "", "type": "uint"}, {"name": "", "type": "uint32[]"},
              {"name": "", "type": "bytes10"}, {"name": "", "type": "bytes"}], "outputs": []},
  {"type": "function", "name": "g", "stateMutability": "pure",
   "inputs": [{"name": "", "type": "uint[][]"}, {"name": "", "type": "string[]"}],
   "outputs": []},
  {"type": "event", "name": "Stored", "anonymous": false,
   "inputs": [{"name": "hash", "type": "bytes32", "indexed": true}]},
  {"type": "function", "name": "withTuple", "stateMutability": "view",
   "inputs": [{"name": "p", "type": "tuple",
               "components": [{"name": "a", "type": "uint256"}]}], "outputs": []}
])";

QByteArray words(const char* hex) {
    return QByteArray::fromHex(hex);
}

QList<AbiValue> ints(std::initializer_list<int> values) {
    QList<AbiValue> list;
    for (const int value : values) {
        list.append(AbiValue(value));
    }
    return list;
}

} // namespace

class EvmAbiTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void documentationVectors_data() {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QList<AbiValue>>("arguments");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("baz(69, true)")
            << u"baz"_s << u"baz(uint32,bool)"_s << QList<AbiValue>{69, AbiValue::boolean(true)}
            << words("cdcd77c0"
                     "0000000000000000000000000000000000000000000000000000000000000045"
                     "0000000000000000000000000000000000000000000000000000000000000001");
        QTest::newRow("bar([abc, def])")
            << u"bar"_s << u"bar(bytes3[2])"_s
            << QList<AbiValue>{QList<AbiValue>{QByteArray("abc"), QByteArray("def")}}
            << words("fce353f6"
                     "6162630000000000000000000000000000000000000000000000000000000000"
                     "6465660000000000000000000000000000000000000000000000000000000000");
        QTest::newRow("sam(dave, true, [1, 2, 3])")
            << u"sam"_s << u"sam(bytes,bool,uint256[])"_s
            << QList<AbiValue>{QByteArray("dave"), AbiValue::boolean(true), ints({1, 2, 3})}
            << words("a5643bf2"
                     "0000000000000000000000000000000000000000000000000000000000000060"
                     "0000000000000000000000000000000000000000000000000000000000000001"
                     "00000000000000000000000000000000000000000000000000000000000000a0"
                     "0000000000000000000000000000000000000000000000000000000000000004"
                     "6461766500000000000000000000000000000000000000000000000000000000"
                     "0000000000000000000000000000000000000000000000000000000000000003"
                     "0000000000000000000000000000000000000000000000000000000000000001"
                     "0000000000000000000000000000000000000000000000000000000000000002"
                     "0000000000000000000000000000000000000000000000000000000000000003");
        QTest::newRow("f(0x123, [0x456, 0x789], 1234567890, Hello, world!)")
            << u"f"_s << u"f(uint256,uint32[],bytes10,bytes)"_s
            << QList<AbiValue>{0x123, ints({0x456, 0x789}), QByteArray("1234567890"),
                               QByteArray("Hello, world!")}
            << words("8be65246"
                     "0000000000000000000000000000000000000000000000000000000000000123"
                     "0000000000000000000000000000000000000000000000000000000000000080"
                     "3132333435363738393000000000000000000000000000000000000000000000"
                     "00000000000000000000000000000000000000000000000000000000000000e0"
                     "0000000000000000000000000000000000000000000000000000000000000002"
                     "0000000000000000000000000000000000000000000000000000000000000456"
                     "0000000000000000000000000000000000000000000000000000000000000789"
                     "000000000000000000000000000000000000000000000000000000000000000d"
                     "48656c6c6f2c20776f726c642100000000000000000000000000000000000000");
        QTest::newRow("g([[1, 2], [3]], [one, two, three])")
            << u"g"_s << u"g(uint256[][],string[])"_s
            << QList<AbiValue>{QList<AbiValue>{ints({1, 2}), ints({3})},
                               QList<AbiValue>{u"one"_s, u"two"_s, u"three"_s}}
            << words("2289b18c"
                     "0000000000000000000000000000000000000000000000000000000000000040"
                     "0000000000000000000000000000000000000000000000000000000000000140"
                     "0000000000000000000000000000000000000000000000000000000000000002"
                     "0000000000000000000000000000000000000000000000000000000000000040"
                     "00000000000000000000000000000000000000000000000000000000000000a0"
                     "0000000000000000000000000000000000000000000000000000000000000002"
                     "0000000000000000000000000000000000000000000000000000000000000001"
                     "0000000000000000000000000000000000000000000000000000000000000002"
                     "0000000000000000000000000000000000000000000000000000000000000001"
                     "0000000000000000000000000000000000000000000000000000000000000003"
                     "0000000000000000000000000000000000000000000000000000000000000003"
                     "0000000000000000000000000000000000000000000000000000000000000060"
                     "00000000000000000000000000000000000000000000000000000000000000a0"
                     "00000000000000000000000000000000000000000000000000000000000000e0"
                     "0000000000000000000000000000000000000000000000000000000000000003"
                     "6f6e650000000000000000000000000000000000000000000000000000000000"
                     "0000000000000000000000000000000000000000000000000000000000000003"
                     "74776f0000000000000000000000000000000000000000000000000000000000"
                     "0000000000000000000000000000000000000000000000000000000000000005"
                     "7468726565000000000000000000000000000000000000000000000000000000");
    }

    void documentationVectors() {
        QFETCH(QString, function);
        QFETCH(QString, signature);
        QFETCH(QList<AbiValue>, arguments);
        QFETCH(QByteArray, expected);
        const ContractAbi abi = ContractAbi::fromJson(documentationAbi, u"Foo"_s);
        const evm::AbiFunction& entry = abi.function(function);
        QCOMPARE(entry.signature(), signature);
        QCOMPARE(entry.selector(), expected.first(4));
        QCOMPARE(entry.encodeCall(arguments).toHex(), expected.toHex());
        QCOMPARE(entry.decodeCall(expected), arguments);
    }

    void wellKnownSelector() {
        const ContractAbi abi = ContractAbi::fromJson(R"([{"type":"function","name":"transfer",
            "inputs":[{"name":"to","type":"address"},{"name":"amount","type":"uint256"}],
            "outputs":[{"name":"","type":"bool"}],"stateMutability":"nonpayable"}])");
        QCOMPARE(abi.function(u"transfer").selector().toHex(), "a9059cbb");
    }

    void interfaceFileErrors_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("reason");
        QTest::newRow("object at the top level")
            << QByteArray(R"({"abi": []})") << u"must be a JSON array"_s;
        QTest::newRow("not JSON") << QByteArray("[{") << u"is not valid JSON"_s;
        QTest::newRow("entry not an object") << QByteArray("[1]") << u"entry 0: not a JSON"_s;
        QTest::newRow("function without name")
            << QByteArray(R"([{"type":"function","inputs":[]}])") << u"\"name\" must be"_s;
        QTest::newRow("inputs not an array")
            << QByteArray(R"([{"type":"function","name":"a","inputs":{}}])")
            << u"\"inputs\" must be an array"_s;
        QTest::newRow("parameter without type")
            << QByteArray(R"([{"type":"function","name":"a","inputs":[{"name":"x"}]}])")
            << u"\"type\" must be a string"_s;
        QTest::newRow("unknown entry type")
            << QByteArray(R"([{"type":"method","name":"a"}])") << u"unknown entry type"_s;
    }

    void interfaceFileErrors() {
        QFETCH(QByteArray, json);
        QFETCH(QString, reason);
        const Error error = expectError([&] { ContractAbi::fromJson(json, u"NorvanePoint"_s); });
        QCOMPARE(error.kind(), Error::Kind::Abi);
        QVERIFY2(error.message().startsWith(u"ABI of NorvanePoint"_s), qPrintable(error.message()));
        QVERIFY2(error.message().contains(reason), qPrintable(error.message()));
    }

    void functionLookup() {
        const ContractAbi abi = ContractAbi::fromJson(documentationAbi, u"Foo"_s);
        QCOMPARE(abi.functions().size(), 6); // the event is skipped
        QVERIFY(abi.hasFunction(u"sam"));
        const Error missing = expectError([&] { abi.function(u"mint"); });
        QCOMPARE(missing.message(), u"ABI of Foo has no function \"mint\""_s);

        // An entry with an unsupported type does not spoil the file; it fails when used.
        const Error tuple = expectError([&] { abi.function(u"withTuple").encodeCall({1}); });
        QVERIFY2(tuple.message().contains(u"Foo.withTuple"_s) &&
                     tuple.message().contains(u"unsupported type"_s),
                 qPrintable(tuple.message()));

        const ContractAbi overloaded = ContractAbi::fromJson(R"([
            {"type":"function","name":"mint","inputs":[{"name":"a","type":"uint256"}]},
            {"type":"function","name":"mint","inputs":[{"name":"to","type":"address"},
                                                        {"name":"a","type":"uint256"}]}])");
        QVERIFY(
            expectError([&] { overloaded.function(u"mint"); }).message().contains(u"overloaded"_s));
        QCOMPARE(overloaded.functionBySignature(u"mint(address,uint256)").inputs().size(), 2);
    }

    void roundTripsOfTheTypesInUse() {
        const QList<AbiType> types = {AbiType::parse(u"address"), AbiType::parse(u"uint256"),
                                      AbiType::parse(u"string"),  AbiType::parse(u"address[]"),
                                      AbiType::parse(u"bool"),    AbiType::parse(u"bytes32"),
                                      AbiType::parse(u"string"),  AbiType::parse(u"address[]")};
        const QList<AbiValue> values = {
            evm::Address::fromHex(u"0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed"),
            std::numeric_limits<evm::Uint256>::max(),
            u"Grüße, 世界 \U0001F600 and a text longer than one word of thirty-two bytes"_s,
            evm::AbiValue::addressList(
                {evm::Address::fromHex(u"0xfB6916095ca1df60bB79Ce92cE3Ea74c37c5d359"),
                 evm::Address()}),
            AbiValue::boolean(false),
            QByteArray(32, '\x7f'),
            QString(),
            QList<AbiValue>{}};
        QCOMPARE(evm::decodeAbi(types, evm::encodeAbi(types, values)), values);
    }

    void encodingErrors() {
        struct Case {
            QString type;
            AbiValue value;
            QString reason;
        };
        const QList<Case> cases = {
            {u"uint8"_s, 256, u"does not fit"_s},
            {u"address"_s, u"0x00"_s, u"is a string, not an address"_s},
            {u"bytes3"_s, QByteArray("ab"), u"needs exactly 3 bytes"_s},
            {u"uint8[2]"_s, ints({1}), u"needs exactly 2 elements"_s},
            {u"bool"_s, 1, u"is an unsigned integer, not a boolean"_s},
        };
        for (const Case& c : cases) {
            const Error error =
                expectError([&] { evm::encodeAbi({AbiType::parse(c.type)}, {c.value}); });
            QCOMPARE(error.kind(), Error::Kind::Abi);
            QVERIFY2(error.message().contains(c.reason), qPrintable(error.message()));
        }
        QVERIFY(expectError([] { AbiValue(-1); }).message().contains(u"negative"_s));
    }

    void argumentCountAndNamesInErrors() {
        const ContractAbi abi = ContractAbi::fromJson(documentationAbi, u"Foo"_s);
        const Error count = expectError([&] { abi.function(u"baz").encodeCall({1}); });
        QVERIFY2(count.message().contains(u"Foo.baz: cannot encode arguments: expected 2"_s),
                 qPrintable(count.message()));
        const Error which = expectError([&] {
            abi.function(u"baz").encodeCall({evm::Uint256(1) << 32, AbiValue::boolean(1)});
        });
        QVERIFY2(which.message().contains(u"value 1 (uint32)"_s), qPrintable(which.message()));
    }

    void typeNames() {
        QCOMPARE(AbiType::parse(u"uint").canonicalName(), u"uint256"_s);
        QCOMPARE(AbiType::parse(u"uint8[][3]").canonicalName(), u"uint8[][3]"_s);
        QVERIFY(AbiType::parse(u"uint8[][3]").isDynamic());
        QVERIFY(!AbiType::parse(u"bytes3[2]").isDynamic());
        QCOMPARE(AbiType::parse(u"bytes3[2]").headSize(), 64);
        for (const QString& bad :
             {u"int256"_s, u"uint7"_s, u"uint264"_s, u"bytes0"_s, u"bytes33"_s, u"tuple"_s,
              u"uint[01]"_s, u"[]"_s, u"uint[]]"_s, u"uint[4097]"_s, u"uint[][][][][][][][][]"_s,
              u"uint[4096][4096]"_s}) {
            QCOMPARE(expectError([&] { AbiType::parse(bad); }).kind(), Error::Kind::Abi);
        }
    }

    void strictDecoding_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("reason");
        const QByteArray one =
            words("0000000000000000000000000000000000000000000000000000000000000001");
        QTest::newRow("truncated word") << u"uint256"_s << one.first(31) << u"truncated"_s;
        QTest::newRow("empty answer") << u"address[]"_s << QByteArray() << u"truncated"_s;
        QTest::newRow("dirty address")
            << u"address"_s
            << words("0000000000000000000000015aaeb6053f3e94c9b9a09f33669435e7ef1beaed")
            << u"out of range for address"_s;
        QTest::newRow("uint8 too large")
            << u"uint8"_s
            << words("0000000000000000000000000000000000000000000000000000000000000100")
            << u"out of range for uint8"_s;
        QTest::newRow("bool 2")
            << u"bool"_s
            << words("0000000000000000000000000000000000000000000000000000000000000002")
            << u"neither 0 nor 1"_s;
        QTest::newRow("bytes3 dirty padding")
            << u"bytes3"_s
            << words("6162630000000000000000000000000000000000000000000000000000000001")
            << u"out of range for bytes3"_s;
        QTest::newRow("offset outside")
            << u"string"_s
            << words("0000000000000000000000000000000000000000000000000000000000000040")
            << u"exceeds the data"_s;
        QTest::newRow("huge offset")
            << u"string"_s
            << words("ff00000000000000000000000000000000000000000000000000000000000020")
            << u"exceeds the data"_s;
        QTest::newRow("string longer than data")
            << u"string"_s
            << words("0000000000000000000000000000000000000000000000000000000000000020"
                     "0000000000000000000000000000000000000000000000000000000000000021"
                     "6162630000000000000000000000000000000000000000000000000000000000")
            << u"exceed the data"_s;
        QTest::newRow("string padding missing")
            << u"string"_s
            << words("0000000000000000000000000000000000000000000000000000000000000020"
                     "0000000000000000000000000000000000000000000000000000000000000003") +
                   QByteArray("abc")
            << u"exceed the data"_s;
        QTest::newRow("invalid UTF-8")
            << u"string"_s
            << words("0000000000000000000000000000000000000000000000000000000000000020"
                     "0000000000000000000000000000000000000000000000000000000000000002"
                     "c328000000000000000000000000000000000000000000000000000000000000")
            << u"not valid UTF-8"_s;
        QTest::newRow("array length beyond data")
            << u"address[]"_s
            << words("0000000000000000000000000000000000000000000000000000000000000020"
                     "0000000000000000000000000000000000000000000000000000000000000002"
                     "0000000000000000000000005aaeb6053f3e94c9b9a09f33669435e7ef1beaed")
            << u"exceeds the data"_s;

        // 200 inner arrays that all point at one inner array of 200 numbers: 40,000 values
        // from 13 kB of data.
        QByteArray reused =
            words("0000000000000000000000000000000000000000000000000000000000000020");
        reused += evm::toBigEndian(200);
        for (int i = 0; i < 200; ++i) {
            reused += evm::toBigEndian(200 * 32);
        }
        reused += evm::toBigEndian(200);
        reused += QByteArray(200 * 32, '\0');
        QTest::newRow("pointer reuse") << u"uint256[][]"_s << reused << u"reuse"_s;
    }

    void strictDecoding() {
        QFETCH(QString, type);
        QFETCH(QByteArray, data);
        QFETCH(QString, reason);
        const Error error = expectError([&] { evm::decodeAbi({AbiType::parse(type)}, data); });
        QCOMPARE(error.kind(), Error::Kind::Abi);
        QVERIFY2(error.message().contains(reason), qPrintable(error.message()));
    }

    void decodingNamesTheFunction() {
        const ContractAbi abi = ContractAbi::fromJson(R"([{"type":"function",
            "name":"getUserWallets","inputs":[{"name":"owner","type":"address"}],
            "outputs":[{"name":"","type":"address[]"}],"stateMutability":"view"}])",
                                                      u"NorvaneWalletFactory"_s);
        const evm::AbiFunction& function = abi.function(u"getUserWallets");
        const Error error = expectError([&] { function.decodeOutput(QByteArray()); });
        QVERIFY2(error.message().startsWith(
                     u"NorvaneWalletFactory.getUserWallets: cannot decode return data"_s),
                 qPrintable(error.message()));
        const QByteArray empty =
            words("0000000000000000000000000000000000000000000000000000000000000020"
                  "0000000000000000000000000000000000000000000000000000000000000000");
        QCOMPARE(function.decodeOutput(empty).first().toAddressList(), QList<evm::Address>());
    }
};

QTEST_GUILESS_MAIN(EvmAbiTest)
#include "evm_abi_test.moc"
