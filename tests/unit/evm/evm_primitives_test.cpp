// Hex, 256-bit integers, Keccak-256, EIP-55 addresses and private keys.
#include <evm/address.h>
#include <evm/error.h>
#include <evm/hex.h>
#include <evm/keccak.h>
#include <evm/private_key.h>
#include <evm/uint256.h>

#include <QDebug>
#include <QTest>

#include <new>
#include <ostream>

using namespace Qt::StringLiterals;
using evm::Address;
using evm::Error;
using evm::PrivateKey;
using evm::Uint256;

// A key can never be streamed or printed.
template <typename T>
concept DebugPrintable = requires(QDebug debug, const T& value) {
    debug << value;
};
template <typename T>
concept Streamable = requires(std::ostream& stream, const T& value) {
    stream << value;
};
static_assert(DebugPrintable<QString> && !DebugPrintable<PrivateKey>);
static_assert(!Streamable<PrivateKey>);

namespace {

const QString anvilKey = u"ac0974bec39a17e36ba4a6b4d238ff944bacb478cbed5efcae784d7bf4f2ff80"_s;

template <typename F> Error expectError(F&& f) {
    try {
        f();
    } catch (const Error& error) {
        return error;
    }
    qFatal("expected an evm::Error");
}

} // namespace

class EvmPrimitivesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keccakKnownDigests() {
        QCOMPARE(evm::keccak256(QByteArray()).toHex(),
                 "c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470");
        QCOMPARE(evm::keccak256("abc").toHex(),
                 "4e03657aea45a94fc7d47ba826c8d667c0d1e6e33a64a036ec44f58fa12d6c45");
    }

    void hexRoundTripAndRejects() {
        QCOMPARE(evm::toHex(QByteArray::fromHex("00ff10")), u"0x00ff10"_s);
        QCOMPARE(evm::decodeHex(u"0xABcd"), QByteArray::fromHex("abcd"));
        QCOMPARE(evm::decodeHex(u"abcd"), QByteArray::fromHex("abcd"));
        QCOMPARE(evm::decodeHexData(u"0x"), QByteArray());
        for (const QString& bad : {u"0xabc"_s, u"0xzz"_s, u"0x 1"_s}) {
            QCOMPARE(expectError([&] { evm::decodeHex(bad); }).kind(),
                     Error::Kind::InvalidArgument);
        }
        QCOMPARE(expectError([] { evm::decodeHexData(u"abcd"); }).kind(),
                 Error::Kind::InvalidArgument);
    }

    void quantities_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("decimal"); // empty: must be rejected
        QTest::newRow("zero") << u"0x0"_s << u"0"_s;
        QTest::newRow("small") << u"0x1a"_s << u"26"_s;
        QTest::newRow("upper case") << u"0X1A"_s << u"26"_s;
        QTest::newRow("leading zeros tolerated") << u"0x0001"_s << u"1"_s;
        // 2^53 + 1 would round through a double.
        QTest::newRow("beyond double") << u"0x20000000000001"_s << u"9007199254740993"_s;
        QTest::newRow("max")
            << u"0x"_s + QString(64, u'f')
            << u"115792089237316195423570985008687907853269984665640564039457584007913129639935"_s;
        QTest::newRow("257 bits") << u"0x1"_s + QString(64, u'0') << QString();
        QTest::newRow("empty digits") << u"0x"_s << QString();
        QTest::newRow("no prefix") << u"1a"_s << QString();
        QTest::newRow("not hex") << u"0x1g"_s << QString();
        QTest::newRow("negative") << u"-0x1"_s << QString();
    }

    void quantities() {
        QFETCH(QString, text);
        QFETCH(QString, decimal);
        if (decimal.isEmpty()) {
            QCOMPARE(expectError([&] { evm::parseQuantity(text); }).kind(),
                     Error::Kind::InvalidArgument);
            return;
        }
        const Uint256 value = evm::parseQuantity(text);
        QCOMPARE(evm::toDecimal(value), decimal);
        QCOMPARE(evm::parseDecimal(decimal), value);
        QCOMPARE(evm::parseQuantity(evm::toQuantity(value)), value);
    }

    void integerConversions() {
        QCOMPARE(evm::toQuantity(0), u"0x0"_s);
        QCOMPARE(evm::toQuantity(Uint256(0x1f)), u"0x1f"_s);
        QCOMPARE(evm::toMinimalBigEndian(0), QByteArray());
        QCOMPARE(evm::toMinimalBigEndian(1024), QByteArray::fromHex("0400"));
        QCOMPARE(evm::toBigEndian(1, 2), QByteArray::fromHex("0001"));
        QCOMPARE(evm::uint256FromBigEndian(QByteArray::fromHex("000102")), Uint256(0x102));
        QCOMPARE(expectError([] { evm::toBigEndian(256, 1); }).kind(),
                 Error::Kind::InvalidArgument);
        QCOMPARE(expectError([] { evm::uint256FromBigEndian(QByteArray(33, '\1')); }).kind(),
                 Error::Kind::InvalidArgument);
        QCOMPARE(expectError([] { evm::parseDecimal(u"12a"); }).kind(),
                 Error::Kind::InvalidArgument);
        QCOMPARE(expectError([] { evm::parseDecimal(QString(u"1" + QString(78, u'0'))); }).kind(),
                 Error::Kind::InvalidArgument);
        QCOMPARE(evm::toUint64(Uint256(std::numeric_limits<quint64>::max())),
                 std::numeric_limits<quint64>::max());
        QCOMPARE(expectError([] { evm::toUint64(Uint256(1) << 64); }).kind(),
                 Error::Kind::InvalidArgument);
        // The arithmetic is range checked, never wrapping.
        QVERIFY_THROWS_EXCEPTION(std::overflow_error,
                                 std::numeric_limits<Uint256>::max() + Uint256(1));
        QVERIFY_THROWS_EXCEPTION(std::range_error, Uint256(1) - Uint256(2));
    }

    void fromDoubleTruncatesExactly_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("decimal"); // empty: must be rejected
        QTest::newRow("0.5e18") << 0.5 * 1e18 << u"500000000000000000"_s;
        QTest::newRow("1.25e18") << 1.25 * 1e18 << u"1250000000000000000"_s;
        QTest::newRow("zero") << 0.0 << u"0"_s;
        QTest::newRow("fraction") << 0.99 << u"0"_s;
        QTest::newRow("truncated") << 7.9 << u"7"_s;
        // 1.1 * 1e18 in double precision is 1100000000000000128 exactly; that value is kept.
        QTest::newRow("inexact product") << 1.1 * 1e18 << u"1100000000000000128"_s;
        QTest::newRow("2^53 + 2") << 9007199254740994.0 << u"9007199254740994"_s;
        QTest::newRow("2^200")
            << std::ldexp(1.0, 200)
            << u"1606938044258990275541962092341162602522202993782792835301376"_s;
        QTest::newRow("2^256") << std::ldexp(1.0, 256) << QString();
        QTest::newRow("negative") << -1.0 << QString();
        QTest::newRow("NaN") << std::nan("") << QString();
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << QString();
    }

    void fromDoubleTruncatesExactly() {
        QFETCH(double, value);
        QFETCH(QString, decimal);
        if (decimal.isEmpty()) {
            QCOMPARE(expectError([&] { evm::uint256FromDouble(value); }).kind(),
                     Error::Kind::InvalidArgument);
            return;
        }
        QCOMPARE(evm::toDecimal(evm::uint256FromDouble(value)), decimal);
    }

    void eip55Vectors_data() {
        QTest::addColumn<QString>("address");
        // From EIP-55: all caps, all lower, and normal (mixed case) addresses.
        QTest::newRow("caps 1") << u"0x52908400098527886E0F7030069857D2E4169EE7"_s;
        QTest::newRow("caps 2") << u"0x8617E340B3D01FA5F11F306F4090FD50E238070D"_s;
        QTest::newRow("lower 1") << u"0xde709f2102306220921060314715629080e2fb77"_s;
        QTest::newRow("lower 2") << u"0x27b1fdb04752bbc536007a920d24acb045561c26"_s;
        QTest::newRow("normal 1") << u"0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed"_s;
        QTest::newRow("normal 2") << u"0xfB6916095ca1df60bB79Ce92cE3Ea74c37c5d359"_s;
        QTest::newRow("normal 3") << u"0xdbF03B407c01E7cD3CBea99509d93f8DDDC8C6FB"_s;
        QTest::newRow("normal 4") << u"0xD1220A0cf47c7B9Be7A2E6BA89F429762e7b9aDb"_s;
    }

    void eip55Vectors() {
        QFETCH(QString, address);
        const Address parsed = Address::fromHex(address);
        QCOMPARE(parsed.toHex(), address.toLower());
        // Each vector is its own checksum form; the all-caps and all-lower ones are the
        // checksum form of their digits too (their letters agree with the hash).
        const bool mixed = address.mid(2) != address.mid(2).toLower() &&
                           address.mid(2) != address.mid(2).toUpper();
        if (mixed) {
            QCOMPARE(parsed.toChecksumHex(), address);
        }
        QCOMPARE(Address::fromHex(parsed.toChecksumHex()), parsed);
        QCOMPARE(Address::fromHex(address.mid(2)), parsed);
        QCOMPARE(Address::fromHex(address.toLower()), parsed);
        QCOMPARE(Address::fromHex(QString(u"0x"_s + address.mid(2).toUpper())), parsed);
    }

    void badAddresses_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reason");
        // The last letter's case flipped: mixed case with a wrong checksum.
        QTest::newRow("bad checksum")
            << u"0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAeD"_s << u"EIP-55 checksum mismatch"_s;
        QTest::newRow("short") << u"0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAe"_s
                               << u"expected 40 hexadecimal digits"_s;
        QTest::newRow("long") << u"0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed0"_s
                              << u"expected 40 hexadecimal digits"_s;
        QTest::newRow("empty") << QString() << u"expected 40 hexadecimal digits"_s;
        QTest::newRow("not hex") << u"0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAeg"_s
                                 << u"not a hexadecimal digit"_s;
    }

    void badAddresses() {
        QFETCH(QString, text);
        QFETCH(QString, reason);
        QVERIFY(!Address::isValid(text));
        const Error error = expectError([&] { Address::fromHex(text); });
        QCOMPARE(error.kind(), Error::Kind::InvalidArgument);
        QVERIFY2(error.message().contains(reason), qPrintable(error.message()));
        QVERIFY(error.message().startsWith(u"invalid address \""_s + text.left(44)));
    }

    void keysGiveTheirAddresses_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("address");
        QTest::newRow("anvil account 0")
            << anvilKey << u"0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266"_s;
        QTest::newRow("EIP-155 example key")
            << u"0x4646464646464646464646464646464646464646464646464646464646464646"_s
            << u"0x9d8A62f656a8d1615C1294fd71e9CFb3E4855A4F"_s;
    }

    void keysGiveTheirAddresses() {
        QFETCH(QString, key);
        QFETCH(QString, address);
        const PrivateKey privateKey = PrivateKey::fromHex(key);
        QCOMPARE(privateKey.address().toChecksumHex(), address);
        QCOMPARE(privateKey.publicKey().size(), 65);
        QCOMPARE(Address::fromPublicKey(privateKey.publicKey()), privateKey.address());
    }

    void signaturesRecoverTheSigner() {
        const PrivateKey key = PrivateKey::fromHex(anvilKey);
        const QByteArray digest = evm::keccak256("message");
        const evm::RecoverableSignature signature = key.sign(digest);
        QCOMPARE(key.sign(digest), signature); // RFC 6979: deterministic
        QCOMPARE(signature.recoverSigner(digest), key.address());
        // Low s: at most half the group order (its top bit is clear).
        QVERIFY(signature.s[0] < 0x80);
        evm::RecoverableSignature tampered = signature;
        tampered.s[31] ^= 1;
        QVERIFY(tampered.recoverSigner(digest) != key.address());
        QCOMPARE(expectError([&] { key.sign("short"); }).kind(), Error::Kind::InvalidArgument);
    }

    void invalidKeysNeverQuoteTheKey_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("one digit short") << anvilKey.left(63);
        QTest::newRow("one digit long") << anvilKey + u'1';
        QTest::newRow("not hex") << anvilKey.left(63) + u'z';
        QTest::newRow("zero") << QString(64, u'0');
        QTest::newRow("group order")
            << u"fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141"_s;
        QTest::newRow("above group order") << QString(64, u'f');
    }

    void invalidKeysNeverQuoteTheKey() {
        QFETCH(QString, text);
        const Error error = expectError([&] { PrivateKey::fromHex(text); });
        QCOMPARE(error.kind(), Error::Kind::InvalidArgument);
        QVERIFY(error.message().startsWith(u"invalid private key: "_s));
        // No run of 8 digits of the input may appear in the message.
        for (qsizetype i = 0; i + 8 <= text.size(); ++i) {
            QVERIFY2(!error.message().contains(text.mid(i, 8), Qt::CaseInsensitive),
                     "the error text quotes the key");
        }
        QVERIFY(!QString::fromUtf8(error.what()).contains(text.left(16)));
    }

    void keyMemoryIsWipedOnDestruction() {
        alignas(PrivateKey) unsigned char storage[sizeof(PrivateKey)];
        auto* key = new (storage) PrivateKey(PrivateKey::fromHex(anvilKey));
        QVERIFY(std::any_of(std::begin(storage), std::end(storage),
                            [](unsigned char b) { return b != 0; }));
        key->~PrivateKey();
        QVERIFY(std::all_of(std::begin(storage), std::end(storage),
                            [](unsigned char b) { return b == 0; }));
    }

    void movedFromKeyIsWiped() {
        alignas(PrivateKey) unsigned char storage[sizeof(PrivateKey)];
        auto* source = new (storage) PrivateKey(PrivateKey::fromHex(anvilKey));
        const PrivateKey target(std::move(*source));
        QVERIFY(std::all_of(std::begin(storage), std::end(storage),
                            [](unsigned char b) { return b == 0; }));
        source->~PrivateKey();
        QCOMPARE(target.address().toChecksumHex(), u"0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266"_s);
    }
};

QTEST_GUILESS_MAIN(EvmPrimitivesTest)
#include "evm_primitives_test.moc"
