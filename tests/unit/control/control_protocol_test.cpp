// The commands from the command line and the running client's answers: what is written
// reads back the same, and every malformed message is refused with a reason.
#include "feature/control/control_answer.h"
#include "feature/control/control_request.h"

#include <QJsonObject>
#include <QTest>

using norvane::ControlAnswer;
using norvane::ControlRequest;
using Command = ControlRequest::Command;

class ControlProtocolTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void requestsReadBack() {
        for (const Command command : {Command::Status, Command::NodeOn, Command::NodeOff,
                                      Command::Quit, Command::XSession}) {
            const auto read = ControlRequest::fromJson(ControlRequest{command}.toJson());
            QVERIFY(std::holds_alternative<ControlRequest>(read));
            QCOMPARE(std::get<ControlRequest>(read).command, command);
        }
        // The documented form, spacing aside.
        const auto spaced =
            ControlRequest::fromJson(" { \"state\" : \"off\", \"command\" : \"node\" } ");
        QVERIFY(std::holds_alternative<ControlRequest>(spaced));
        QCOMPARE(std::get<ControlRequest>(spaced).command, Command::NodeOff);
    }

    void malformedRequestsAreRefused_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << QByteArray() << QStringLiteral("Not JSON");
        QTest::newRow("not JSON") << QByteArray("status") << QStringLiteral("Not JSON");
        QTest::newRow("cut short")
            << QByteArray("{\"command\":\"sta") << QStringLiteral("Not JSON");
        QTest::newRow("trailing bytes")
            << QByteArray("{\"command\":\"status\"}x") << QStringLiteral("Not JSON");
        QTest::newRow("two objects") << QByteArray("{\"command\":\"status\"}{\"command\":\"quit\"}")
                                     << QStringLiteral("Not JSON");
        QTest::newRow("bad UTF-8")
            << QByteArray("{\"command\":\"st\xff\xfe\"}") << QStringLiteral("Not JSON");
        QTest::newRow("an array") << QByteArray("[\"status\"]")
                                  << QStringLiteral("Not a JSON object");
        QTest::newRow("no command")
            << QByteArray("{}") << QStringLiteral("The command is missing or not a text");
        QTest::newRow("command not a text")
            << QByteArray("{\"command\":1}")
            << QStringLiteral("The command is missing or not a text");
        QTest::newRow("unknown command") << QByteArray("{\"command\":\"reboot\"}")
                                         << QStringLiteral("Unknown command \"reboot\"");
        QTest::newRow("unknown key") << QByteArray("{\"command\":\"status\",\"verbose\":true}")
                                     << QStringLiteral("Unknown key \"verbose\"");
        QTest::newRow("node without state")
            << QByteArray("{\"command\":\"node\"}")
            << QStringLiteral("The node command needs the state \"on\" or \"off\"");
        QTest::newRow("node with a bad state")
            << QByteArray("{\"command\":\"node\",\"state\":true}")
            << QStringLiteral("The node command needs the state \"on\" or \"off\"");
        QTest::newRow("state on another command")
            << QByteArray("{\"command\":\"quit\",\"state\":\"on\"}")
            << QStringLiteral("Only the node command takes a state");
    }

    void malformedRequestsAreRefused() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        const auto read = ControlRequest::fromJson(bytes);
        QVERIFY(std::holds_alternative<QString>(read));
        QVERIFY2(std::get<QString>(read).startsWith(error), qPrintable(std::get<QString>(read)));
    }

    void answersReadBack() {
        const ControlAnswer success = ControlAnswer::success(
            {{QStringLiteral("node"), QStringLiteral("on")}, {QStringLiteral("pid"), 42}});
        const auto readSuccess = ControlAnswer::fromJson(success.toJson());
        QVERIFY(std::holds_alternative<ControlAnswer>(readSuccess));
        QCOMPARE(std::get<ControlAnswer>(readSuccess), success);

        const ControlAnswer failure = ControlAnswer::failure(QStringLiteral("Not signed in"));
        const auto readFailure = ControlAnswer::fromJson(failure.toJson());
        QVERIFY(std::holds_alternative<ControlAnswer>(readFailure));
        QCOMPARE(std::get<ControlAnswer>(readFailure), failure);
    }

    void malformedAnswersAreRefused_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not JSON") << QByteArray("ok");
        QTest::newRow("no ok") << QByteArray("{\"result\":{}}");
        QTest::newRow("ok not a boolean") << QByteArray("{\"ok\":\"yes\",\"result\":{}}");
        QTest::newRow("success without result") << QByteArray("{\"ok\":true}");
        QTest::newRow("success with a result of another type")
            << QByteArray("{\"ok\":true,\"result\":[]}");
        QTest::newRow("success with an error too")
            << QByteArray("{\"ok\":true,\"result\":{},\"error\":\"x\"}");
        QTest::newRow("failure without error") << QByteArray("{\"ok\":false}");
        QTest::newRow("failure with an empty error") << QByteArray("{\"ok\":false,\"error\":\"\"}");
        QTest::newRow("failure of several lines")
            << QByteArray("{\"ok\":false,\"error\":\"a\\nb\"}");
        QTest::newRow("failure with terminal escapes")
            << QByteArray("{\"ok\":false,\"error\":\"a\\u001b[2J\"}");
        QTest::newRow("failure with a result too")
            << QByteArray("{\"ok\":false,\"error\":\"x\",\"result\":{}}");
        QTest::newRow("unknown key") << QByteArray("{\"ok\":true,\"result\":{},\"extra\":1}");
    }

    void malformedAnswersAreRefused() {
        QFETCH(QByteArray, bytes);
        const auto read = ControlAnswer::fromJson(bytes);
        QVERIFY(std::holds_alternative<QString>(read));
        QVERIFY(!std::get<QString>(read).isEmpty());
    }
};

QTEST_APPLESS_MAIN(ControlProtocolTest)
#include "control_protocol_test.moc"
