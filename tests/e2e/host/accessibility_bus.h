#pragma once

#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

// A session bus of the test's own with the AT-SPI accessibility bus on it, so that the
// program's screens can be read as a screen reader reads them: the texts shown, their
// descriptions (tooltips) and where they are on the screen.
class AccessibilityBus {
public:
    struct Object {
        QString role;
        QString name;
        QString description;
        QRect box; // on the screen, in device pixels; empty when unknown
    };

    AccessibilityBus() = default;
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    // Empty when started, else what went wrong.
    QString start(const QString& display);

    // What a program needs to be read: the bus, and accessibility on without an AT-SPI
    // client asking first.
    QProcessEnvironment clientEnvironment() const;

    // The accessible objects of the program with process id `pid`, in tree order.
    QList<Object> objects(qint64 pid) const;
    // Those named exactly `name`.
    QList<Object> named(qint64 pid, const QString& name) const;

private:
    QTemporaryDir _folder;
    QProcess _bus;
    QProcess _launcher;
    QString _address;
    QString _display;
};
