#pragma once

#include "norvane_app_export.h"

#include <QObject>
#include <QString>
#include <QUrl>

namespace norvane {

// "Back up this node…" of the Settings page: the passphrase given twice, a hint of its
// strength, and the backup into the file chosen in the save dialog, made off the UI thread.
class NORVANE_APP_EXPORT BackupController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
public:
    using QObject::QObject;

    bool busy() const { return _busy; }
    // Where the backup went, or why there is none; empty before the first try.
    QString message() const { return _message; }

    // What the passphrase is worth, in words: empty while nothing is typed.
    Q_INVOKABLE static QString strengthHint(const QString& passphrase);
    // Whether the two passphrases allow a backup: equal and long enough.
    Q_INVOKABLE static bool acceptable(const QString& passphrase, const QString& again);

    Q_INVOKABLE void backUp(const QUrl& file, const QString& passphrase, const QString& again);

Q_SIGNALS:
    void changed();

private:
    void finish(QString message);

    bool _busy = false;
    QString _message;
};

} // namespace norvane
