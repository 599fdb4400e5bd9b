#pragma once

#include <QString>
#include <QStringList>

namespace norvane {

// Knows the secret values of this process (settings, keys) and blanks them out of any
// text on its way to the console, the error log or the remote sink. A redactor of its
// own serves files that leave the machine (the diagnostics bundle).
class SecretRedactor {
public:
    static SecretRedactor& instance();

    // Blanks out the values of secret-looking fields whatever their value: OAuth tokens,
    // secrets and verifiers, passwords, private keys and signatures, in "name=value",
    // "name: value" and JSON "name": "value" form.
    static QString redactPatterns(QString text);
    const QStringList& secrets() const { return _secrets; }

    // Registers a secret; values shorter than four characters are ignored (they would
    // blank out ordinary text).
    void add(const QString& secret);
    QString redact(QString text) const;

private:
    QStringList _secrets;
};

} // namespace norvane
