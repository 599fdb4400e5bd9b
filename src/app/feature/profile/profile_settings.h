#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace norvane {

// The settings of the profile screen, kept in the user's settings file (no secrets there),
// an INI file read once and replaced whole on each change, so a failed write (a full
// disk) leaves the file as it was.
class ProfileSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")
    Q_PROPERTY(bool resumeNodeAfterRestart READ resumeNodeAfterRestart WRITE
                   setResumeNodeAfterRestart NOTIFY changed)
    Q_PROPERTY(
        bool keepRunningInTray READ keepRunningInTray WRITE setKeepRunningInTray NOTIFY changed)
    Q_PROPERTY(bool keepTryingOnFailure READ keepTryingOnFailure WRITE setKeepTryingOnFailure NOTIFY
                   changed)
public:
    explicit ProfileSettings(const QString& filePath, QObject* parent = nullptr);

    // The user's settings file, beside the secret settings file:
    // ~/.config/norvanenetwork/norvanenetwork/settings.ini on Linux.
    static QString defaultFilePath();

    // Whether a node left on when the client ended switches on again at the next start.
    bool resumeNodeAfterRestart() const;
    void setResumeNodeAfterRestart(bool resume);

    // Whether closing the main window leaves the client running in the tray (off by
    // default: closing the window ends the client).
    bool keepRunningInTray() const;
    void setKeepRunningInTray(bool keep);

    // Whether a node the user switched on keeps trying to connect after any failure (on by
    // default); off, only a close by the gateway is retried, a few times.
    bool keepTryingOnFailure() const;
    void setKeepTryingOnFailure(bool keep);

    // Whether the user's last switch of the node was to on (kept across restarts).
    bool nodeLeftOn() const;
    void setNodeLeftOn(bool on);

    // Why the last change could not be saved; empty when it was.
    const QString& lastError() const { return _lastError; }

Q_SIGNALS:
    void changed();

private:
    bool value(const QString& key, bool fallback) const;
    void write(const QString& key, bool value);

    QString _filePath;
    // "group/name" to its text, as the file holds them.
    QMap<QString, QString> _values;
    QString _lastError;
};

} // namespace norvane
