#pragma once

#include "norvane_app_export.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <variant>

namespace norvane {

// A command from the command line to the running client, as JSON:
// {"command":"status"}, {"command":"node","state":"on"|"off"}, {"command":"quit"},
// {"command":"xSession"} (whether the browser profile is signed in to X, for the setup
// check), {"command":"exportProfile","file":...,"passphrase":...} (a backup of the node).
// Reading is strict: exactly these keys and values, nothing else.
struct NORVANE_APP_EXPORT ControlRequest {
    enum class Command { Status, NodeOn, NodeOff, Quit, XSession, ExportProfile };

    Command command = Command::Status;
    // ExportProfile: the new file's absolute path and the passphrase that seals it.
    QString file = {};
    QString passphrase = {};

    bool operator==(const ControlRequest&) const = default;

    QByteArray toJson() const;
    // The request, or why the bytes are none.
    static std::variant<ControlRequest, QString> fromJson(QByteArrayView bytes);
};

} // namespace norvane
