#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace norvane {
Q_NAMESPACE
// In QML: States.loading, States.successLogout, ...
QML_NAMED_ELEMENT(States)

// Progress of a request.
enum class RequestStatus { initial, loading, success, failure };
Q_ENUM_NS(RequestStatus)

// The session events the screens react to once.
enum class AppAction {
    none,
    successLoginIID,
    requestTwitterLogin,
    successLoginTwitter,
    successLogout
};
Q_ENUM_NS(AppAction)

// "RequestStatus.loading", "AppAction.successLogout".
QString textForm(RequestStatus status);
QString textForm(AppAction action);

} // namespace norvane
