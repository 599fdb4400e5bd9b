#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace norvane {

// The navigation stack of the root view, for pages that push or close pages.
class Navigation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QObject* stack READ stack WRITE setStack NOTIFY stackChanged)
public:
    using QObject::QObject;

    QObject* stack() const { return _stack; }
    void setStack(QObject* stack) {
        if (stack == _stack) {
            return;
        }
        _stack = stack;
        Q_EMIT stackChanged();
    }

Q_SIGNALS:
    void stackChanged();

private:
    QPointer<QObject> _stack;
};

} // namespace norvane
