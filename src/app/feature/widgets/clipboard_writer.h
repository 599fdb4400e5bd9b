#pragma once

#include <QJSValue>
#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace norvane {

// Puts plain text on the system clipboard for the copy buttons.
class ClipboardWriter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // Writes `text`; once the write has completed and reads back, calls `onCopied`,
    // but only while `context` is still on screen. A failed write calls nothing.
    Q_INVOKABLE void write(const QString& text, QQuickItem* context, const QJSValue& onCopied);

    // Whether `item` is still part of a window and shown.
    static bool isOnScreen(const QQuickItem* item);
};

} // namespace norvane
