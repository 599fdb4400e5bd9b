#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace norvane {

// The number and text formats of the screens, for QML.
class Formats : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE static QString points(double value);
    Q_INVOKABLE static QString chartNumber(double value);
    Q_INVOKABLE static QString speed(double megabitsPerSecond);
    Q_INVOKABLE static QString ping(int milliseconds);
    Q_INVOKABLE static QString uptime(double seconds);
    Q_INVOKABLE static QString uptimeInWords(double seconds);
    // A task kind in words ("Post", "Profile", "Follow list", "Page").
    Q_INVOKABLE static QString taskKind(const QString& kind);
    // The reward history table rows (lists of four texts), newest first.
    Q_INVOKABLE static QVariantList historyRows(const QVariantList& histories);
    // "Version: 1.0.0+5" of this build.
    Q_INVOKABLE static QString versionLine();
};

} // namespace norvane
