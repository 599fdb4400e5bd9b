#pragma once

#include <QString>
#include <QStringList>

namespace norvane {

// Knows the secret values of this process (settings, keys) and blanks them out of any
// text on its way to the console, the error log or the remote sink.
class SecretRedactor {
public:
    static SecretRedactor& instance();

    // Registers a secret; values shorter than four characters are ignored (they would
    // blank out ordinary text).
    void add(const QString& secret);
    QString redact(QString text) const;

private:
    QStringList _secrets;
};

} // namespace norvane
