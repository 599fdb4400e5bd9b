#pragma once

#include <QHash>
#include <QString>
#include <optional>

namespace norvane {

// Secret settings: read from NORVANE_<KEY> environment variables, else from a
// per-user settings file of KEY=VALUE lines that nobody but its owner may read.
// The file is NORVANE_SETTINGS_FILE when set, else "secrets.env" in the user's
// configuration folder for this application.
class SecretSettings {
public:
    // Loads the settings file (if any). A file that others can read is refused with a
    // message on the console, and then contributes nothing.
    static SecretSettings load();

    // The value of `name` (e.g. "NORVANE_FUNDING_PK"), or nothing when unset.
    std::optional<QString> value(const QString& name) const;

    static QString defaultFilePath();

    // Why the settings file was not used, or empty.
    QString refusal() const { return _refusal; }

private:
    QHash<QString, QString> _fromFile;
    QString _refusal;
};

} // namespace norvane
