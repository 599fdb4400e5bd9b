// The frames of commands and answers on the single-instance socket.
#include "platform/control_frame.h"
#include "platform/hand_off_message.h"

#include <QTest>

using norvane::platform::ControlFrame;
using norvane::platform::HandOffMessage;
using Kind = ControlFrame::Kind;
using Status = ControlFrame::Status;

Q_DECLARE_METATYPE(ControlFrame::Status)

class ControlFrameTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roundTripAtTheLimits() {
        for (const Kind kind : {Kind::Request, Kind::Answer}) {
            for (const qsizetype size : {qsizetype(0), ControlFrame::maxPayloadBytes(kind)}) {
                const QByteArray payload(size, 'p');
                const auto frame = ControlFrame::encode(kind, payload);
                QVERIFY(frame);
                const auto decoded = ControlFrame::decode(kind, QByteArray(*frame + "next"));
                QCOMPARE(decoded.status, Status::Complete);
                QCOMPARE(decoded.payload, payload);
                QCOMPARE(decoded.frameBytes, frame->size());
            }
            QVERIFY(!ControlFrame::encode(
                kind, QByteArray(ControlFrame::maxPayloadBytes(kind) + 1, 'p')));
        }
    }

    void decodesRequestsByStatus_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Status>("status");
        QTest::newRow("nothing yet") << QByteArray() << Status::Incomplete;
        QTest::newRow("kind only") << QByteArray("\x01", 1) << Status::Incomplete;
        QTest::newRow("payload not all there")
            << QByteArray::fromHex("01000005") + "abc" << Status::Incomplete;
        QTest::newRow("longer than allowed") << QByteArray::fromHex("01001001") << Status::Invalid;
        QTest::newRow("largest length") << QByteArray::fromHex("01ffffff") << Status::Invalid;
        QTest::newRow("an answer") << QByteArray::fromHex("02000000") << Status::Invalid;
        QTest::newRow("unknown kind") << QByteArray::fromHex("7f000000") << Status::Invalid;
    }

    void decodesRequestsByStatus() {
        QFETCH(QByteArray, bytes);
        QFETCH(Status, status);
        const auto decoded = ControlFrame::decode(Kind::Request, bytes);
        QCOMPARE(decoded.status, status);
        QCOMPARE(decoded.error.isEmpty(), status != Status::Invalid);
    }

    void handOffsAndCommandsAreToldApartByTheirFirstByte() {
        const auto handOff = HandOffMessage::encode(QString(HandOffMessage::maxLinkBytes, u'a'));
        QVERIFY(handOff);
        QCOMPARE(handOff->front(), '\0');
        QCOMPARE(ControlFrame::decode(Kind::Request, *handOff).status, Status::Invalid);
        const auto command = ControlFrame::encode(Kind::Request, "{}");
        QCOMPARE(HandOffMessage::decode(*command).status, HandOffMessage::Status::Invalid);
    }
};

QTEST_APPLESS_MAIN(ControlFrameTest)
#include "control_frame_test.moc"
