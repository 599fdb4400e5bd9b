#pragma once

#include <QJsonObject>
#include <QLocalServer>
#include <QObject>

namespace norvane::host {

// What tests see of the screens: when NORVANE_HOST_PROBE names a socket path, the host
// answers on it, one JSON line for each request line, where the items of an object name
// or a text are in its windows and what they show. It only reads; the tests act with
// real input on the display (xdotool), as a person does.
//
// Requests: {"find": "<objectName>"} or {"text": "<text>"}, optionally with
// "read": [<property names>]; {"windows": true} lists the top-level windows.
class ScreenProbe : public QObject {
public:
    using QObject::QObject;

    // Listens on the path named by NORVANE_HOST_PROBE, if any; false when it cannot.
    bool listenIfAsked();

    static QJsonObject answer(const QJsonObject& request);

private:
    void serve(class QLocalSocket* socket);

    QLocalServer _server;
};

} // namespace norvane::host
