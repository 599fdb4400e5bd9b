// Transactions signed here, decoded by ethers 6; ABI encodings, EIP-55 checksums and key
// addresses compared with ethers. Runs tests/oracles/evm_oracle.mjs with node.
#include <evm/abi_codec.h>
#include <evm/hex.h>
#include <evm/keccak.h>
#include <evm/legacy_transaction.h>
#include <evm/private_key.h>
#include <evm/signed_transaction.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;
using evm::AbiType;
using evm::AbiValue;
using evm::Address;
using evm::LegacyTransaction;
using evm::PrivateKey;
using evm::Uint256;

namespace {

constexpr quint64 chainId = 10143;

const QStringList keys = {
    u"ac0974bec39a17e36ba4a6b4d238ff944bacb478cbed5efcae784d7bf4f2ff80"_s,
    u"59c6995e998f97a5a0044966f0945389dc9e86dae88c7a8412f4603b6b78690d"_s,
    u"4646464646464646464646464646464646464646464646464646464646464646"_s,
    u"0000000000000000000000000000000000000000000000000000000000000001"_s,
    u"fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364140"_s,
};

// Runs the oracle on one request.
QJsonObject askEthers(const QJsonObject& request) {
    const QString node = QStandardPaths::findExecutable(u"node"_s);
    if (node.isEmpty()) {
        qFatal("node is not on PATH; the ethers oracle needs Node.js 20");
    }
    const QString script =
        qEnvironmentVariable("NORVANE_SOURCE_DIR") + u"/tests/oracles/evm_oracle.mjs"_s;
    QProcess process;
    process.start(node, {script});
    if (!process.waitForStarted()) {
        qFatal("cannot start node");
    }
    process.write(QJsonDocument(request).toJson(QJsonDocument::Compact));
    process.closeWriteChannel();
    if (!process.waitForFinished(120'000) || process.exitCode() != 0) {
        qFatal("the ethers oracle failed: %s", process.readAllStandardError().constData());
    }
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

Address someAddress(int seed) {
    return Address::fromBytes(evm::keccak256(QByteArray::number(seed)).last(20));
}

// Our value for an ethers-style JSON value of the given type.
AbiValue toAbiValue(const AbiType& type, const QJsonValue& json) {
    switch (type.kind()) {
    case AbiType::Kind::Address:
        return Address::fromHex(json.toString());
    case AbiType::Kind::Bool:
        return AbiValue::boolean(json.toBool());
    case AbiType::Kind::Uint:
        return evm::parseDecimal(json.toString());
    case AbiType::Kind::FixedBytes:
    case AbiType::Kind::Bytes:
        return evm::decodeHex(json.toString());
    case AbiType::Kind::String:
        return json.toString();
    case AbiType::Kind::Array:
    case AbiType::Kind::FixedArray: {
        QList<AbiValue> items;
        for (const QJsonValue& item : json.toArray()) {
            items.append(toAbiValue(type.element(), item));
        }
        return items;
    }
    }
    return 0;
}

} // namespace

class EvmEthersOracleTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void transactionsSignedHereDecodeInEthers() {
        struct Case {
            int key;
            LegacyTransaction transaction;
        };
        const auto make = [](Uint256 nonce, Uint256 gasPrice, Uint256 gasLimit,
                             std::optional<Address> to, Uint256 value, QByteArray data) {
            LegacyTransaction transaction;
            transaction.nonce = std::move(nonce);
            transaction.gasPrice = std::move(gasPrice);
            transaction.gasLimit = std::move(gasLimit);
            transaction.to = to;
            transaction.value = std::move(value);
            transaction.data = std::move(data);
            return transaction;
        };
        const Uint256 gwei = 1'000'000'000;
        const Uint256 max = std::numeric_limits<Uint256>::max();
        const QByteArray call = QByteArray::fromHex("40c10f19") + QByteArray(12, '\0') +
                                someAddress(7).toBytes() +
                                evm::toBigEndian(evm::parseDecimal(u"500000000000000000"));
        const QList<Case> cases = {
            {0, make(0, 0, 21000, someAddress(1), 0, {})},
            {0, make(1, 50 * gwei, 100000, someAddress(2), 1, call)},
            {1, make(127, 1, 30'000'000, someAddress(3), max, QByteArray(1, '\0'))},
            {1, make(128, max, 53000, std::nullopt, 0, QByteArray::fromHex("6080604052"))},
            {2, make(65535, 3 * gwei, 21000, someAddress(4), Uint256(10) * gwei,
                     QByteArray(1, '\x7f'))},
            {2, make(65536, gwei, 21000, someAddress(5), 0, QByteArray(55, '\x42'))},
            {3, make(Uint256(1) << 32, gwei, 21000, someAddress(6), 0, QByteArray(56, '\x43'))},
            {3, make(9, 20 * gwei, 21000, someAddress(8), evm::parseDecimal(u"1000000000000000000"),
                     {})},
            {4, make(2, 7, 90000, someAddress(9), 0, QByteArray(1024, '\xaa'))},
            {4, make(3, 7, 90000, Address(), 0, call)},
        };

        QJsonArray raws;
        QList<evm::SignedTransaction> signedTransactions;
        for (const Case& c : cases) {
            signedTransactions.append(
                c.transaction.sign(PrivateKey::fromHex(keys[c.key]), chainId));
            raws.append(evm::toHex(signedTransactions.last().raw()));
        }
        const QJsonArray decoded =
            askEthers({{u"transactions"_s, raws}})[u"transactions"].toArray();
        QCOMPARE(decoded.size(), cases.size());

        for (qsizetype i = 0; i < cases.size(); ++i) {
            const LegacyTransaction& sent = cases[i].transaction;
            const evm::SignedTransaction& ours = signedTransactions[i];
            const QJsonObject theirs = decoded[i].toObject();
            const QByteArray row = "transaction " + QByteArray::number(i);
            QVERIFY2(!theirs.contains(u"error"), qPrintable(theirs[u"error"].toString()));
            QCOMPARE(theirs[u"type"].toInt(), 0);
            QCOMPARE(theirs[u"chainId"].toString(), u"10143"_s);
            QCOMPARE(theirs[u"nonce"].toString(), evm::toDecimal(sent.nonce));
            QCOMPARE(theirs[u"gasPrice"].toString(), evm::toDecimal(sent.gasPrice));
            QCOMPARE(theirs[u"gasLimit"].toString(), evm::toDecimal(sent.gasLimit));
            QCOMPARE(theirs[u"to"].toVariant().toString(),
                     sent.to ? sent.to->toChecksumHex() : QString());
            QCOMPARE(theirs[u"value"].toString(), evm::toDecimal(sent.value));
            QCOMPARE(theirs[u"data"].toString(), evm::toHex(sent.data));
            QVERIFY2(theirs[u"from"].toString() ==
                         PrivateKey::fromHex(keys[cases[i].key]).address().toChecksumHex(),
                     row.constData());
            const QString v = theirs[u"v"].toString();
            QVERIFY2(v == u"20321"_s || v == u"20322"_s, qPrintable(v));
            QCOMPARE(v, evm::toDecimal(ours.v()));
            QCOMPARE(theirs[u"r"].toString(), evm::toHex(evm::toBigEndian(ours.r())));
            QCOMPARE(theirs[u"s"].toString(), evm::toHex(evm::toBigEndian(ours.s())));
            QCOMPARE(theirs[u"hash"].toString(), evm::toHex(ours.hash()));
        }
    }

    void abiEncodingsMatchEthers() {
        const QString longText = u"Grüße aus der Welt, 世界, \U0001F600 — "_s.repeated(9);
        const auto a = [](int seed) {
            return someAddress(seed).toHex();
        };
        const QJsonArray cases = {
            QJsonObject{{u"types"_s, QJsonArray{u"address"_s, u"uint256"_s}},
                        {u"values"_s, QJsonArray{a(1), u"1"_s}}},
            QJsonObject{{u"types"_s, QJsonArray{u"string"_s, u"string"_s}},
                        {u"values"_s, QJsonArray{longText, u"TWITTER_SCRAPE_RESULT"_s}}},
            QJsonObject{{u"types"_s, QJsonArray{u"address[]"_s}},
                        {u"values"_s, QJsonArray{QJsonArray{a(2), a(3), a(4)}}}},
            QJsonObject{{u"types"_s, QJsonArray{u"address[]"_s, u"string"_s}},
                        {u"values"_s, QJsonArray{QJsonArray{}, QString()}}},
            QJsonObject{
                {u"types"_s, QJsonArray{u"address"_s, u"uint256"_s, u"string"_s, u"address[]"_s,
                                        u"bool"_s, u"bytes32"_s}},
                {u"values"_s,
                 QJsonArray{a(5), evm::toDecimal(std::numeric_limits<Uint256>::max()), u"x"_s,
                            QJsonArray{a(6)}, true, evm::toHex(evm::keccak256("x"))}}},
            QJsonObject{
                {u"types"_s, QJsonArray{u"uint8[2][]"_s, u"bytes"_s, u"string[]"_s}},
                {u"values"_s,
                 QJsonArray{QJsonArray{QJsonArray{u"1"_s, u"2"_s}, QJsonArray{u"255"_s, u"0"_s}},
                            u"0x0102030405"_s, QJsonArray{u"a"_s, QString(), u"ccc"_s}}}},
        };
        const QJsonArray encodings = askEthers({{u"abi"_s, cases}})[u"abi"].toArray();
        QCOMPARE(encodings.size(), cases.size());
        for (qsizetype i = 0; i < cases.size(); ++i) {
            const QJsonObject c = cases[i].toObject();
            QList<AbiType> types;
            QList<AbiValue> values;
            for (qsizetype j = 0; j < c[u"types"].toArray().size(); ++j) {
                types.append(AbiType::parse(c[u"types"][j].toString()));
                values.append(toAbiValue(types.last(), c[u"values"][j]));
            }
            QVERIFY2(encodings[i].isString(), "ethers rejected a case");
            const QString ours = evm::toHex(evm::encodeAbi(types, values));
            QCOMPARE(ours, encodings[i].toString());
            QCOMPARE(evm::decodeAbi(types, evm::decodeHex(encodings[i].toString())), values);
        }
    }

    void checksumsAndKeyAddressesMatchEthers() {
        QJsonArray lowercase;
        for (int seed = 0; seed < 40; ++seed) {
            lowercase.append(someAddress(seed).toHex());
        }
        QJsonArray keyTexts;
        for (const QString& key : keys) {
            keyTexts.append(QString(u"0x"_s + key));
        }
        const QJsonObject answer = askEthers({{u"checksums"_s, lowercase}, {u"keys"_s, keyTexts}});
        for (int seed = 0; seed < 40; ++seed) {
            const QString theirs = answer[u"checksums"][seed].toString();
            QCOMPARE(someAddress(seed).toChecksumHex(), theirs);
            QCOMPARE(Address::fromHex(theirs), someAddress(seed));
        }
        for (qsizetype i = 0; i < keys.size(); ++i) {
            QCOMPARE(PrivateKey::fromHex(keys[i]).address().toChecksumHex(),
                     answer[u"keys"][i].toString());
        }
    }
};

QTEST_GUILESS_MAIN(EvmEthersOracleTest)
#include "evm_ethers_oracle_test.moc"
