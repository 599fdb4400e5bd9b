#include "ic/error.h"
#include "ic/identity/ed25519_identity.h"
#include "ic/principal/principal.h"
#include "oracle.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

using ic::Principal;

class PrincipalTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void publishedTexts_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("management canister") << QByteArray() << QStringLiteral("aaaaa-aa");
        QTest::newRow("anonymous") << QByteArray::fromHex("04") << QStringLiteral("2vxsx-fae");
        QTest::newRow("ABCD01") << QByteArray::fromHex("abcd01")
                                << QStringLiteral("em77e-bvlzu-aq");
        QTest::newRow("canister") << QByteArray::fromHex("80000000001000010101")
                                  << QStringLiteral("bkyz2-fmaaa-aaaaa-qaaaq-cai");
    }

    void publishedTexts() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(Principal::fromBytes(bytes).toText(), text);
        QCOMPARE(Principal::fromText(text).bytes(), bytes);
        QCOMPARE(Principal::fromText(text.toUpper()).bytes(), bytes);
    }

    void matchesOracleForEveryLength() {
        QStringList hexes;
        std::vector<QByteArray> inputs;
        for (int length = 0; length <= Principal::kMaxLength; ++length) {
            QByteArray bytes;
            for (int i = 0; i < length; ++i) {
                bytes.append(static_cast<char>((i * 37 + length * 11) & 0xff));
            }
            inputs.push_back(bytes);
            hexes.append(QString::fromLatin1(bytes.toHex()));
        }
        const auto seeds = {
            QByteArray(32, '\x01'), QByteArray(32, '\x7f'),
            QByteArray::fromHex(
                "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60")};
        QStringList ders;
        std::vector<Principal> ours;
        for (const QByteArray& seed : seeds) {
            const auto identity = ic::Ed25519Identity::fromSeed(seed);
            ders.append(identity.publicKeyDerHex());
            ours.push_back(identity.principal());
        }
        const QJsonObject oracle = runOracle(QStringLiteral("ic_principal.mjs"),
                                             hexes + QStringList{QStringLiteral("--der")} + ders)
                                       .object();
        const QJsonArray texts = oracle.value(u"texts").toArray();
        QCOMPARE(texts.size(), static_cast<qsizetype>(inputs.size()));
        for (size_t i = 0; i < inputs.size(); ++i) {
            const QString expected = texts.at(static_cast<qsizetype>(i)).toString();
            QCOMPARE(Principal::fromBytes(inputs[i]).toText(), expected);
            QCOMPARE(Principal::fromText(expected).bytes(), inputs[i]);
        }
        const QJsonArray selfAuthenticating = oracle.value(u"selfAuthenticating").toArray();
        QCOMPARE(selfAuthenticating.size(), static_cast<qsizetype>(ours.size()));
        for (size_t i = 0; i < ours.size(); ++i) {
            QCOMPARE(ours[i].toText(), selfAuthenticating.at(static_cast<qsizetype>(i)).toString());
        }
    }

    void rejectsMalformedTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("wrong checksum") << QStringLiteral("em77e-bvlzu-ay");
        QTest::newRow("checksum of other bytes") << QStringLiteral("bkyz2-fmaaa-aaaaa-qaaaq-caa");
        QTest::newRow("no dashes") << QStringLiteral("em77ebvlzuaq");
        QTest::newRow("wrong grouping") << QStringLiteral("em77-ebvlzu-aq");
        QTest::newRow("bad character") << QStringLiteral("em77e-bvlz1-aq");
        QTest::newRow("too short") << QStringLiteral("aaa");
        QTest::newRow("empty") << QString();
        QTest::newRow("too long") << Principal::fromBytes(QByteArray(29, 'x')).toText() +
                                         QStringLiteral("-aaaaa");
    }

    void rejectsMalformedTexts() {
        QFETCH(QString, text);
        QVERIFY_THROWS_EXCEPTION(ic::Error, Principal::fromText(text));
    }

    void rejectsTooManyBytes() {
        QVERIFY_THROWS_EXCEPTION(ic::Error, Principal::fromBytes(QByteArray(30, 'x')));
    }

    void ordersBytewiseWithPrefixFirst() {
        const auto a = Principal::fromBytes(QByteArray::fromHex("0001"));
        const auto b = Principal::fromBytes(QByteArray::fromHex("000100"));
        const auto c = Principal::fromBytes(QByteArray::fromHex("ff"));
        QVERIFY(a < b);
        QVERIFY(b < c);
        QVERIFY(Principal() < a);
    }
};

QTEST_GUILESS_MAIN(PrincipalTest)
#include "principal_test.moc"
