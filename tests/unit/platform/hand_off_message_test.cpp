// The hand-off message between a second start and the running instance, and the choice
// of which text is a deep link.
#include "platform/deep_links.h"
#include "platform/hand_off_message.h"

#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

using norvane::platform::DeepLinks;
using norvane::platform::HandOffMessage;
using Status = HandOffMessage::Status;

Q_DECLARE_METATYPE(HandOffMessage::Status)

namespace {

QByteArray framed(const QByteArray& body, quint32 declaredLength) {
    QByteArray message(4, '\0');
    qToBigEndian(declaredLength, message.data());
    return QByteArray(message + body);
}

QByteArray framed(const QByteArray& body) {
    return framed(body, static_cast<quint32>(body.size()));
}

} // namespace

class HandOffMessageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data() {
        QTest::addColumn<QString>("link");
        QTest::newRow("no link") << QString();
        QTest::newRow("delegation link") << QStringLiteral(
            "norvanenetwork://nodeapp?del=%257B%2522publicKey%2522%253A%25223a%2522%257D");
        QTest::newRow("non-ASCII") << QStringLiteral("norvanenetwork://nodeapp?name=Zoë&emoji=🔑");
    }

    void roundTrip() {
        QFETCH(QString, link);
        const auto message = HandOffMessage::encode(link);
        QVERIFY(message);
        const auto decoded =
            HandOffMessage::decode(QByteArray(*message + "trailing bytes are not read"));
        QCOMPARE(decoded.status, Status::Complete);
        QCOMPARE(decoded.link, link);
    }

    void decodesByStatus_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Status>("status");
        QTest::addColumn<QString>("error");
        QTest::newRow("nothing yet") << QByteArray() << Status::Incomplete << QString();
        QTest::newRow("half a header") << QByteArray("\0\0", 2) << Status::Incomplete << QString();
        QTest::newRow("body not all there")
            << framed("norvanenetwork://a", 40) << Status::Incomplete << QString();
        QTest::newRow("longer than allowed")
            << framed({}, HandOffMessage::maxLinkBytes + 1) << Status::Invalid
            << QStringLiteral("The link is longer than 262144 bytes");
        QTest::newRow("length of four gigabytes")
            << framed({}, 0xffffffffu) << Status::Invalid
            << QStringLiteral("The link is longer than 262144 bytes");
        QTest::newRow("not UTF-8") << framed("norvanenetwork://\xff\xfe") << Status::Invalid
                                   << QStringLiteral("The link is not valid UTF-8");
        QTest::newRow("cut inside a character")
            << framed("norvanenetwork://\xc3") << Status::Invalid
            << QStringLiteral("The link is not valid UTF-8");
        QTest::newRow("NUL inside")
            << framed(QByteArray("norvanenetwork://a\0b", 20)) << Status::Invalid
            << QStringLiteral("The link contains control characters");
        QTest::newRow("line break inside")
            << framed("norvanenetwork://a\nb") << Status::Invalid
            << QStringLiteral("The link contains control characters");
    }

    void decodesByStatus() {
        QFETCH(QByteArray, bytes);
        QFETCH(Status, status);
        QFETCH(QString, error);
        const auto decoded = HandOffMessage::decode(bytes);
        QCOMPARE(decoded.status, status);
        QCOMPARE(decoded.error, error);
        QVERIFY(decoded.link.isEmpty());
    }

    void refusesToEncodeTooLongALink() {
        QVERIFY(HandOffMessage::encode(QString(HandOffMessage::maxLinkBytes, u'a')));
        QVERIFY(!HandOffMessage::encode(QString(HandOffMessage::maxLinkBytes + 1, u'a')));
        // Bytes count, not characters: 'é' takes two.
        QVERIFY(!HandOffMessage::encode(QString(HandOffMessage::maxLinkBytes / 2 + 1, u'é')));
    }

    void launchLinkIsTheFirstLinkOfTheScheme_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("link");
        const QString link = QStringLiteral("norvanenetwork://nodeapp?del=abc");
        QTest::newRow("no arguments") << QStringList() << QString();
        QTest::newRow("only the link") << QStringList{link} << link;
        QTest::newRow("after other arguments")
            << QStringList{QStringLiteral("--verbose"), link} << link;
        QTest::newRow("first of two")
            << QStringList{link, QStringLiteral("norvanenetwork://nodeapp?del=second")} << link;
        QTest::newRow("scheme in capitals") << QStringList{QStringLiteral("NorvaneNetwork://x")}
                                            << QStringLiteral("NorvaneNetwork://x");
        QTest::newRow("another scheme")
            << QStringList{QStringLiteral("https://nodeapp?del=abc")} << QString();
        QTest::newRow("scheme as a prefix only")
            << QStringList{QStringLiteral("norvanenetworks://nodeapp")} << QString();
        QTest::newRow("scheme inside a path")
            << QStringList{QStringLiteral("/tmp/norvanenetwork://nodeapp")} << QString();
        QTest::newRow("empty argument from a failed conversion")
            << QStringList{QString(), link} << link;
    }

    void launchLinkIsTheFirstLinkOfTheScheme() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, link);
        QCOMPARE(DeepLinks::launchLink(arguments, QStringLiteral("norvanenetwork")), link);
    }

    void initialLinkIsTakenOnce() {
        DeepLinks links(QStringLiteral("norvanenetwork"));
        QSignalSpy changed(&links, &DeepLinks::initialLinkChanged);
        links.setInitialLink(QStringLiteral("norvanenetwork://nodeapp?del=1"));
        QCOMPARE(links.initialLink(), QStringLiteral("norvanenetwork://nodeapp?del=1"));
        QCOMPARE(links.takeInitialLink(), QStringLiteral("norvanenetwork://nodeapp?del=1"));
        QCOMPARE(links.takeInitialLink(), QString());
        QCOMPARE(links.initialLink(), QString());
        QCOMPARE(changed.count(), 2);
    }

    void onlyLinksOfTheSchemeAreAnnounced() {
        DeepLinks links(QStringLiteral("norvanenetwork"));
        QSignalSpy received(&links, &DeepLinks::linkReceived);
        links.setInitialLink(QStringLiteral("https://example.org"));
        QCOMPARE(links.initialLink(), QString());
        links.report(QString());
        links.report(QStringLiteral("file:///etc/passwd"));
        links.report(QStringLiteral("norvanenetwork://nodeapp?del=2"));
        QCOMPARE(received.count(), 1);
        QCOMPARE(received.first().first().toString(),
                 QStringLiteral("norvanenetwork://nodeapp?del=2"));
    }
};

QTEST_GUILESS_MAIN(HandOffMessageTest)
#include "hand_off_message_test.moc"
