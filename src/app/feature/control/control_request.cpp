/*
 * Writes a command for the running client as compact JSON and reads it back. Reading narrows in
 * steps: the strict reader limits the keys to those known at all, then the command's name decides
 * which of them it may carry. Branches that need extra keys come first, so the plain commands
 * after them share the tests that forbid those keys. A refusal is returned as a text for the
 * sender.
 */
#include "feature/control/control_request.h"

#include "feature/control/strict_json.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace norvane {

namespace {

const QString commandKey = QStringLiteral("command");
const QString stateKey = QStringLiteral("state");
const QString fileKey = QStringLiteral("file");
const QString passphraseKey = QStringLiteral("passphrase");
// A path and a passphrase are short; anything longer is no request of ours.
constexpr qsizetype textLimit = 4096;

} // namespace

QByteArray ControlRequest::toJson() const {
    QJsonObject object;
    switch (command) {
    case Command::Status:
        object.insert(commandKey, QStringLiteral("status"));
        break;
    // Two commands share one word on the wire and differ in "state" alone, which fromJson maps
    // back to the two values.
    case Command::NodeOn:
    case Command::NodeOff:
        object.insert(commandKey, QStringLiteral("node"));
        object.insert(stateKey,
                      command == Command::NodeOn ? QStringLiteral("on") : QStringLiteral("off"));
        break;
    case Command::Quit:
        object.insert(commandKey, QStringLiteral("quit"));
        break;
    case Command::XSession:
        object.insert(commandKey, QStringLiteral("xSession"));
        break;
    case Command::ExportProfile:
        object.insert(commandKey, QStringLiteral("exportProfile"));
        object.insert(fileKey, file);
        object.insert(passphraseKey, passphrase);
        break;
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::variant<ControlRequest, QString> ControlRequest::fromJson(QByteArrayView bytes) {
    auto parsed = strict_json::object(bytes, {commandKey, stateKey, fileKey, passphraseKey});
    if (const auto* error = std::get_if<QString>(&parsed)) {
        return *error;
    }
    const QJsonObject& object = std::get<QJsonObject>(parsed);
    const QJsonValue command = object.value(commandKey);
    const QJsonValue state = object.value(stateKey);
    if (!command.isString()) {
        return QStringLiteral("The command is missing or not a text");
    }
    const QString name = command.toString();
    if (name == u"node") {
        // Comparing whole JSON values also covers a missing state or one of another type:
        // {"command":"node","state":true} equals neither text and gets the refusal below.
        if (state == QJsonValue(QStringLiteral("on"))) {
            return ControlRequest{Command::NodeOn};
        }
        if (state == QJsonValue(QStringLiteral("off"))) {
            return ControlRequest{Command::NodeOff};
        }
        return QStringLiteral("The node command needs the state \"on\" or \"off\"");
    }
    // The node command has returned by now, so a state is wrong here whatever its value, even
    // null.
    if (object.contains(stateKey)) {
        return QStringLiteral("Only the node command takes a state");
    }
    if (name == u"exportProfile") {
        const QJsonValue file = object.value(fileKey);
        const QJsonValue passphrase = object.value(passphraseKey);
        // Sizes are in UTF-16 units and the limit is inclusive: 4096 pass, 4097 are refused. The
        // type is tested before the size because toString() turns a value of another type into an
        // empty text.
        if (!file.isString() || file.toString().isEmpty() || file.toString().size() > textLimit ||
            !passphrase.isString() || passphrase.toString().size() > textLimit) {
            return QStringLiteral("The export command needs a file and a passphrase");
        }
        ControlRequest request{Command::ExportProfile};
        request.file = file.toString();
        request.passphrase = passphrase.toString();
        return request;
    }
    // This has to stay below the export branch, which needs both keys.
    if (object.contains(fileKey) || object.contains(passphraseKey)) {
        return QStringLiteral("Only the export command takes a file and a passphrase");
    }
    if (name == u"status") {
        return ControlRequest{Command::Status};
    }
    if (name == u"quit") {
        return ControlRequest{Command::Quit};
    }
    if (name == u"xSession") {
        return ControlRequest{Command::XSession};
    }
    // The name comes from the sender and has no length limit of its own, so the reply repeats at
    // most its first 40 characters.
    return QStringLiteral("Unknown command \"%1\"").arg(name.left(40));
}

} // namespace norvane
