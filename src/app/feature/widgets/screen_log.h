#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace norvane {

// The logging facade for the screens' own failures.
class ScreenLog : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // Logged at error level, without a stack trace.
    Q_INVOKABLE static void error(const QString& message);
};

} // namespace norvane
