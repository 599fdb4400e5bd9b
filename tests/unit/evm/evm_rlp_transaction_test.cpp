// RLP, legacy transactions and EIP-155 signing.
#include <evm/error.h>
#include <evm/hex.h>
#include <evm/keccak.h>
#include <evm/legacy_transaction.h>
#include <evm/private_key.h>
#include <evm/rlp_item.h>
#include <evm/signed_transaction.h>

#include <QTest>

using namespace Qt::StringLiterals;
using evm::Error;
using evm::LegacyTransaction;
using evm::PrivateKey;
using evm::RlpItem;
using evm::SignedTransaction;
using evm::Uint256;

Q_DECLARE_METATYPE(RlpItem)

namespace {

template <typename F> Error expectError(F&& f) {
    try {
        f();
    } catch (const Error& error) {
        return error;
    }
    qFatal("expected an evm::Error");
}

RlpItem str(const QByteArray& bytes) {
    return RlpItem::fromBytes(bytes);
}

RlpItem list(QList<RlpItem> items) {
    return RlpItem::fromList(std::move(items));
}

// The EIP-155 example transaction.
LegacyTransaction eip155Example() {
    LegacyTransaction transaction;
    transaction.nonce = 9;
    transaction.gasPrice = Uint256(20) * 1'000'000'000;
    transaction.gasLimit = 21000;
    transaction.to = evm::Address::fromHex(u"0x3535353535353535353535353535353535353535");
    transaction.value = evm::parseDecimal(u"1000000000000000000");
    return transaction;
}

const QString eip155Key = u"0x4646464646464646464646464646464646464646464646464646464646464646"_s;
const QByteArray eip155Signed = QByteArray::fromHex(
    "f86c098504a817c800825208943535353535353535353535353535353535353535880de0b6b3a76400008025a0"
    "28ef61340bd939bc2195fe537567866003e1a15d3c71ff63e1590620aa636276a067cbe9d8997f761aecb70330"
    "4b3800ccf555c9f3dc64214b297fb1966a3b6d83");

} // namespace

class EvmRlpTransactionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rlpVectors_data() {
        QTest::addColumn<RlpItem>("item");
        QTest::addColumn<QByteArray>("encoded");
        const QByteArray lorem = "Lorem ipsum dolor sit amet, consectetur adipisicing elit";
        QTest::newRow("dog") << str("dog") << QByteArray::fromHex("83646f67");
        QTest::newRow("[cat, dog]")
            << list({str("cat"), str("dog")}) << QByteArray::fromHex("c88363617483646f67");
        QTest::newRow("empty string") << str({}) << QByteArray::fromHex("80");
        QTest::newRow("empty list") << list({}) << QByteArray::fromHex("c0");
        QTest::newRow("integer 0") << RlpItem::fromUint(0) << QByteArray::fromHex("80");
        QTest::newRow("byte 0x00") << str(QByteArray(1, '\0')) << QByteArray::fromHex("00");
        QTest::newRow("integer 15") << RlpItem::fromUint(15) << QByteArray::fromHex("0f");
        QTest::newRow("integer 1024") << RlpItem::fromUint(1024) << QByteArray::fromHex("820400");
        QTest::newRow("byte 0x80") << str("\x80") << QByteArray::fromHex("8180");
        QTest::newRow("set theoretical three")
            << list({list({}), list({list({})}), list({list({}), list({list({})})})})
            << QByteArray::fromHex("c7c0c1c0c3c0c1c0");
        QTest::newRow("56-byte string") << str(lorem) << QByteArray::fromHex("b838") + lorem;
        QTest::newRow("1024-byte string")
            << str(QByteArray(1024, 'a')) << QByteArray::fromHex("b90400") + QByteArray(1024, 'a');
        QTest::newRow("56-byte list payload")
            << list({str(lorem.first(55))}) << QByteArray::fromHex("f838b7") + lorem.first(55);
    }

    void rlpVectors() {
        QFETCH(RlpItem, item);
        QFETCH(QByteArray, encoded);
        QCOMPARE(item.encode().toHex(), encoded.toHex());
        QVERIFY(RlpItem::decode(encoded) == item);
    }

    void rlpRejects_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty") << QByteArray() << u"truncated item"_s;
        QTest::newRow("truncated string") << QByteArray::fromHex("83646f") << u"truncated"_s;
        QTest::newRow("trailing bytes") << QByteArray::fromHex("8000") << u"trailing"_s;
        QTest::newRow("single byte with prefix")
            << QByteArray::fromHex("8105") << u"must encode itself"_s;
        QTest::newRow("long form for short length")
            << QByteArray::fromHex("b80561626364ff") << u"long form"_s;
        QTest::newRow("length with leading zero")
            << QByteArray::fromHex("b90038") + QByteArray(56, 'a') << u"leading zero"_s;
        QTest::newRow("huge length") << QByteArray::fromHex("bfffffffffffffffff") << u"truncated"_s;
        QTest::newRow("list item past list end")
            << QByteArray::fromHex("c283646f67") << u"truncated"_s;
        RlpItem nested = list({});
        for (int depth = 0; depth <= RlpItem::maxDepth; ++depth) {
            nested = list({nested});
        }
        QTest::newRow("deep nesting") << nested.encode() << u"nesting"_s;
    }

    void rlpRejects() {
        QFETCH(QByteArray, data);
        QFETCH(QString, reason);
        const Error error = expectError([&] { RlpItem::decode(data); });
        QCOMPARE(error.kind(), Error::Kind::Rlp);
        QVERIFY2(error.message().contains(reason), qPrintable(error.message()));
    }

    void rlpScalars() {
        QCOMPARE(RlpItem::fromUint(0x0400).toUint(), Uint256(0x0400));
        QVERIFY(expectError([] { str(QByteArray::fromHex("0004")).toUint(); })
                    .message()
                    .contains(u"leading zero"_s));
        QVERIFY(expectError([] { list({}).toUint(); }).message().contains(u"found a list"_s));
        QVERIFY(expectError([] { str(QByteArray(33, '\1')).toUint(); })
                    .message()
                    .contains(u"exceeds 256 bits"_s));
    }

    void eip155Example() {
        const LegacyTransaction transaction = ::eip155Example();
        QCOMPARE(transaction.signingPayload(1).toHex(),
                 "ec098504a817c800825208943535353535353535353535353535353535353535880de0b6b3a7640"
                 "00080018080");
        QCOMPARE(transaction.signingHash(1).toHex(),
                 "daf5a779ae972f972197303d7b574746c7ef83eadac0f2791ad23db92e4c8e53");
        const SignedTransaction signedTransaction =
            transaction.sign(PrivateKey::fromHex(eip155Key), 1);
        QCOMPARE(signedTransaction.v(), Uint256(37));
        QCOMPARE(
            evm::toDecimal(signedTransaction.r()),
            u"18515461264373351373200002665853028612451056578545711640558177340181847433846"_s);
        QCOMPARE(
            evm::toDecimal(signedTransaction.s()),
            u"46948507304638947509940763649030358759909902576025900602547168820602576006531"_s);
        QCOMPARE(signedTransaction.raw().toHex(), eip155Signed.toHex());
    }

    void decodesASignedTransaction() {
        const SignedTransaction decoded = SignedTransaction::decode(eip155Signed);
        QVERIFY(decoded.transaction() == ::eip155Example());
        QCOMPARE(decoded.chainId(), std::optional<quint64>(1));
        QCOMPARE(decoded.sender().toChecksumHex(), u"0x9d8A62f656a8d1615C1294fd71e9CFb3E4855A4F"_s);
        QCOMPARE(decoded.raw(), eip155Signed);
        QCOMPARE(decoded.hash(), evm::keccak256(eip155Signed));
    }

    void signsForChain10143() {
        const PrivateKey key = PrivateKey::fromHex(
            u"ac0974bec39a17e36ba4a6b4d238ff944bacb478cbed5efcae784d7bf4f2ff80");
        QSet<int> recoveryIds;
        for (int nonce = 0; nonce < 16; ++nonce) {
            LegacyTransaction transaction = ::eip155Example();
            transaction.nonce = nonce;
            const SignedTransaction signedTransaction = transaction.sign(key, 10143);
            const Uint256 v = signedTransaction.v();
            QVERIFY(v == 2 * 10143 + 35 || v == 2 * 10143 + 36);
            recoveryIds.insert(v == 2 * 10143 + 35 ? 0 : 1);
            const SignedTransaction decoded = SignedTransaction::decode(signedTransaction.raw());
            QCOMPARE(decoded.chainId(), std::optional<quint64>(10143));
            QCOMPARE(decoded.sender(), key.address());
            QVERIFY(decoded == signedTransaction);
        }
        QCOMPARE(recoveryIds.size(), 2); // both parities occur and both recover
    }

    void contractCreationHasNoRecipient() {
        LegacyTransaction creation;
        creation.nonce = 1;
        creation.gasPrice = 7;
        creation.gasLimit = 100000;
        creation.data = QByteArray::fromHex("6080604052");
        const PrivateKey key = PrivateKey::fromHex(eip155Key);
        const SignedTransaction decoded =
            SignedTransaction::decode(creation.sign(key, 10143).raw());
        QVERIFY(!decoded.transaction().to.has_value());
        QCOMPARE(decoded.transaction().data, creation.data);
        QCOMPARE(decoded.sender(), key.address());
    }

    void rejectsMalformedTransactions() {
        const RlpItem root = RlpItem::decode(eip155Signed);
        QList<RlpItem> fields = root.items();

        QList<RlpItem> eight = fields.first(8);
        QVERIFY(expectError([&] { SignedTransaction::decode(list(eight).encode()); })
                    .message()
                    .contains(u"nine fields"_s));

        QList<RlpItem> shortRecipient = fields;
        shortRecipient[3] = str(QByteArray(19, '\x35'));
        QVERIFY(expectError([&] { SignedTransaction::decode(list(shortRecipient).encode()); })
                    .message()
                    .contains(u"not 20 bytes"_s));

        QList<RlpItem> paddedNonce = fields;
        paddedNonce[0] = str(QByteArray::fromHex("0009"));
        QVERIFY(expectError([&] { SignedTransaction::decode(list(paddedNonce).encode()); })
                    .message()
                    .contains(u"leading zero"_s));

        QList<RlpItem> badV = fields;
        badV[6] = RlpItem::fromUint(30);
        const SignedTransaction odd = SignedTransaction::decode(list(badV).encode());
        QCOMPARE(expectError([&] { odd.sender(); }).kind(), Error::Kind::InvalidArgument);
    }
};

QTEST_GUILESS_MAIN(EvmRlpTransactionTest)
#include "evm_rlp_transaction_test.moc"
